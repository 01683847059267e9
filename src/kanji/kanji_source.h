#pragma once

#include "kanji/kanji_dictionary.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Loads a KANJIDIC2 file on a thread of its own; nothing waits for it.
class KanjiSource {
 public:
  using Loader = std::function<std::shared_ptr<const KanjiDictionary>()>;
  // Called once on the loading thread when the load has ended, either way.
  using Done = std::function<void()>;

  explicit KanjiSource(std::string path = KanjiDictionary::KANJIDIC_PATH, Done done = {});
  KanjiSource(Loader loader, std::string source, Done done = {});
  // Waits for the load to end.
  ~KanjiSource();
  KanjiSource(const KanjiSource&) = delete;
  KanjiSource& operator=(const KanjiSource&) = delete;

  // The kanji once loaded; null while loading and after a failed load. Never waits.
  std::shared_ptr<const KanjiDictionary> dictionary() const;
  bool loading() const;
  // Waits for the load to end; null after a failed one.
  std::shared_ptr<const KanjiDictionary> wait_ready() const;
  // Empty unless the load failed; then the text for the status line.
  std::string failure() const;

  static std::string failure_text(const std::string& source, const std::string& detail);

 private:
  mutable std::mutex _lock;
  mutable std::condition_variable _loaded;
  std::shared_ptr<const KanjiDictionary> _dictionary;
  std::string _failure;
  bool _loading = true;
  std::thread _thread;
};
