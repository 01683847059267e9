#pragma once

#include "dictionary/entry_source.h"
#include "local_dictionary/local_dictionary.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Names searched beside the words, from a dictionary that loads on its own: a search never
// waits for it, and finds no names while it loads.
class NameFinder {
 public:
  virtual ~NameFinder() = default;
  // Entries of the names written or read as the keyword, at most `limit`, those read as
  // `reading` (katakana, or empty) first.
  virtual std::vector<DictionaryEntry> names(std::string_view keyword, std::size_t limit,
                                             std::string_view reading) const = 0;
  // The name a word of a split text most likely is (its reading in katakana, or empty).
  virtual std::optional<DictionaryEntry> name(std::string_view written, std::string_view reading) const = 0;
};

// The local dictionary as the source of a search's entries, searched directly on the search
// worker. It loads on a thread of its own below the window's priority; a portion asked for
// before the load has ended waits for it.
class LocalSource : public EntrySource {
 public:
  using Loader = std::function<std::shared_ptr<const LocalDictionary>()>;

  // Loads the EDICT file at `edict_path`, its index kept as a file in `index_dir` (empty: in
  // memory only).
  explicit LocalSource(std::string edict_path = LocalDictionary::EDICT_PATH, std::string index_dir = "");
  // Loads through `loader`; `source` names what it reads in the failure text.
  LocalSource(Loader loader, std::string source);
  // Waits for the load to end.
  ~LocalSource() override;
  LocalSource(const LocalSource&) = delete;
  LocalSource& operator=(const LocalSource&) = delete;

  // One page of the dictionary is a portion: PAGE_SIZE entries, as many as the window wants
  // at once. Waits for the load; throws SourceUnavailable after a failed one.
  FetchResult fetch_pages(const std::string& keyword, int start_page = 1, bool with_examples = true) override;
  void reset() override;
  std::string last_json() const override;
  bool has_examples() const override { return false; }
  std::string unavailable() const override;

  // The dictionary once loaded; null while loading and after a failed load. Never waits.
  std::shared_ptr<const LocalDictionary> dictionary() const;
  bool loading() const;
  // Waits for the load; null after a failed one.
  std::shared_ptr<const LocalDictionary> wait_ready() const;

  // Names after the words: at most one portion of them after the words' last portion, or on
  // the first when no word matches; a proper noun of a split text that no word names, where
  // it stands in the text.
  void set_names(std::shared_ptr<const NameFinder> names);

  // Lowers the calling thread below the window's priority, for a load.
  static void lower_this_thread();

  // Japanese text for a dictionary file that could not be loaded.
  static std::string failure_text(std::string_view source, std::string_view detail);

 private:
  void _load(const Loader& loader);

  std::string _source;
  mutable std::mutex _lock;
  mutable std::condition_variable _loaded;
  std::shared_ptr<const LocalDictionary> _dictionary;
  std::string _failure;
  bool _done = false;
  std::shared_ptr<const NameFinder> _names;

  // The received-data record: each page's number and entries, written out when read.
  mutable std::mutex _raw_lock;
  std::vector<std::pair<int, std::vector<DictionaryEntry>>> _raw_pages;

  std::thread _loader;  // last: started once everything above exists
};
