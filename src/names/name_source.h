#pragma once

#include "local_dictionary/local_source.h"
#include "names/name_dictionary.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The names as the local dictionary searches them: ENAMDICT loads on a thread of its own,
// apart from the words (the window starts it once the words can be searched). A search that
// shows names waits for the load.
class NameSource : public NameFinder {
 public:
  using Loader = std::function<std::shared_ptr<const NameDictionary>()>;

  // Loads ENAMDICT from `path`, its index kept as a file in `index_dir` (empty: in memory).
  explicit NameSource(std::string path = NameDictionary::ENAMDICT_PATH, std::string index_dir = "");
  NameSource(Loader loader, std::string source);
  // Never waits for the load: one still running is left to end on its own thread (its
  // index, if it is writing one, goes through a temporary file and a rename).
  ~NameSource() override;
  NameSource(const NameSource&) = delete;
  NameSource& operator=(const NameSource&) = delete;

  std::vector<DictionaryEntry> names(std::string_view keyword, std::size_t limit,
                                     std::string_view reading = {}) const override;
  std::optional<DictionaryEntry> name(std::string_view written, std::string_view reading) const override;

  bool loading() const override;
  void wait() const override;
  // Null while loading and after a failed load. Never waits.
  std::shared_ptr<const NameDictionary> dictionary() const;
  std::shared_ptr<const NameDictionary> wait_ready() const;
  // Japanese text for the status line once the load has failed; empty otherwise.
  std::string missing() const;
  static std::string missing_text(std::string_view source, std::string_view detail);

 private:
  // Shared with the loading thread, which may outlive this.
  struct State {
    std::mutex lock;
    std::condition_variable loaded;
    std::shared_ptr<const NameDictionary> dictionary;
    std::string missing;
    bool done = false;
  };
  std::string _source;
  std::shared_ptr<State> _state = std::make_shared<State>();
  std::thread _loader;  // last: started once everything above exists
};
