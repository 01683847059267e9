/*
 * Loads a name dictionary on a background thread and answers searches from what has arrived so
 * far. The object and the thread share one State block: the thread fills it once under the lock,
 * then wakes whoever sits in wait_ready. Lookups copy the dictionary pointer under the lock and
 * search outside it, giving nothing until the load has succeeded. A caller that needs the names
 * therefore waits first.
 */
#include "names/name_source.h"

#include "common/errors.h"

NameSource::NameSource(std::string path, std::string index_dir)
    : NameSource([path, index_dir] { return NameDictionary::load(path, index_dir); }, path) {}

NameSource::NameSource(Loader loader, std::string source) : _source(std::move(source)) {
  // At the normal priority: a search that shows names waits for them.
  _loader = std::thread([state = _state, source = _source, loader = std::move(loader)] {
    // Results gather in locals, so the lock is held for the moves below and not for the whole
    // load.
    std::shared_ptr<const NameDictionary> loaded;
    std::string failed;
    try {
      loaded = loader();
      if (!loaded) failed = missing_text(source, "NamesError: nothing loaded");
    } catch (const std::exception& e) {
      failed = missing_text(source, describe_failure(e));
    } catch (...) {
      // An exception that left the thread's function would end the program, so every failure
      // becomes text.
      failed = missing_text(source, "Error: unknown failure");
    }
    {
      std::lock_guard guard(state->lock);
      state->dictionary = std::move(loaded);
      state->missing = std::move(failed);
      state->done = true;
    }
    state->loaded.notify_all();
  });
}

// Destroying a joinable std::thread ends the program. Detaching works because the thread captured
// the shared state and not `this`.
NameSource::~NameSource() {
  // Closing never waits for the names, as it never waits for the words.
  if (_loader.joinable()) _loader.detach();
}

std::shared_ptr<const NameDictionary> NameSource::dictionary() const {
  std::lock_guard guard(_state->lock);
  return _state->dictionary;
}

std::shared_ptr<const NameDictionary> NameSource::wait_ready() const {
  std::unique_lock guard(_state->lock);
  _state->loaded.wait(guard, [this] { return _state->done; });
  return _state->dictionary;
}

bool NameSource::loading() const {
  std::lock_guard guard(_state->lock);
  return !_state->done;
}

void NameSource::wait() const { wait_ready(); }

std::string NameSource::missing() const {
  std::lock_guard guard(_state->lock);
  return _state->missing;
}

std::vector<DictionaryEntry> NameSource::names(std::string_view keyword, std::size_t limit,
                                              std::string_view reading) const {
  // The copied pointer keeps the dictionary alive during the search.
  const auto names = dictionary();
  return names ? names->search(keyword, limit, reading) : std::vector<DictionaryEntry>{};
}

std::optional<DictionaryEntry> NameSource::name(std::string_view written, std::string_view reading) const {
  const auto names = dictionary();
  return names ? names->best(written, reading) : std::nullopt;
}

std::string NameSource::missing_text(std::string_view source, std::string_view detail) {
  return "人名辞書 " + std::string(source) + " を読み込めませんでした。人名・地名は検索しません。"
         "Debian の enamdict パッケージが必要です（" + std::string(detail) + "）";
}
