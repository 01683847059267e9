#include "local_dictionary/local_source.h"

#include "common/errors.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>

struct LocalSource::Shared {
  std::string source;
  std::mutex lock;
  std::condition_variable loaded;
  std::shared_ptr<const LocalDictionary> dictionary;
  std::string failure;
  bool done = false;  // searchable, or failed
  std::atomic<bool> stop{false};
  std::shared_ptr<StartGate> gate;  // may be null
};

LocalSource::LocalSource(std::string edict_path, std::string index_dir, Ready ready, std::shared_ptr<StartGate> gate)
    : LocalSource(
          [edict_path, index_dir](const LocalDictionary::LoadSteps& steps) {
            return LocalDictionary::load(edict_path, LocalDictionary::MECAB_DIR, index_dir, steps);
          },
          edict_path, std::move(ready), std::move(gate), 0) {}

LocalSource::LocalSource(Loader loader, std::string source, Ready ready, std::shared_ptr<StartGate> gate)
    : LocalSource([loader = std::move(loader)](const LocalDictionary::LoadSteps&) { return loader(); },
                  std::move(source), std::move(ready), std::move(gate), 0) {}

LocalSource::LocalSource(StepLoader loader, std::string source, Ready ready, std::shared_ptr<StartGate> gate, int)
    : _shared(std::make_shared<Shared>()) {
  _shared->source = std::move(source);
  _shared->gate = std::move(gate);
  // At the normal priority: a first search waits for this load.
  _loader = std::thread([shared = _shared, loader = std::move(loader), ready = std::move(ready)] {
    _load(shared, loader, ready);
  });
}

LocalSource::~LocalSource() {
  _shared->stop = true;
  // A load still held back ends without loading.
  if (_shared->gate) _shared->gate->open();
  bool searchable;
  {
    std::lock_guard guard(_shared->lock);
    searchable = _shared->done;
  }
  // Past the build only the file is still written, and that stops at once; a build is left
  // to end on its own (or with the process), holding what it uses.
  if (searchable) {
    _loader.join();
  } else {
    _loader.detach();
  }
}

void LocalSource::_load(const std::shared_ptr<Shared>& shared, const StepLoader& loader, const Ready& ready) {
  const auto publish = [&](std::shared_ptr<const LocalDictionary> dictionary, std::string failure) {
    bool first;
    {
      std::lock_guard guard(shared->lock);
      first = !shared->done;
      shared->dictionary = std::move(dictionary);
      shared->failure = std::move(failure);
      shared->done = true;
    }
    shared->loaded.notify_all();
    if (first && ready && !shared->stop) ready();
  };
  LocalDictionary::LoadSteps steps;
  bool early = false;
  steps.ready = [&](std::shared_ptr<const LocalDictionary> in_memory) {
    early = true;
    publish(std::move(in_memory), {});
  };
  steps.stopped = [&] { return shared->stop.load(); };
  if (shared->gate) shared->gate->wait(GATE_LONGEST);
  if (shared->stop) return publish(nullptr, failure_text(shared->source, "closed before it loaded"));
  std::shared_ptr<const LocalDictionary> loaded;
  std::string failed;
  try {
    loaded = loader(steps);
    if (!loaded) failed = failure_text(shared->source, "DictionaryError: nothing loaded");
  } catch (const std::exception& e) {
    failed = failure_text(shared->source, describe_failure(e));
  } catch (...) {
    failed = failure_text(shared->source, "Error: unknown failure");
  }
  // The dictionary searched in place from its file takes the place of the one in memory;
  // a search still running keeps the one it holds.
  if (loaded || !early) publish(std::move(loaded), std::move(failed));
}

std::shared_ptr<const LocalDictionary> LocalSource::dictionary() const {
  std::lock_guard guard(_shared->lock);
  return _shared->dictionary;
}

bool LocalSource::loading() const {
  std::lock_guard guard(_shared->lock);
  return !_shared->done;
}

std::string LocalSource::unavailable() const {
  std::lock_guard guard(_shared->lock);
  return _shared->failure;
}

std::shared_ptr<const LocalDictionary> LocalSource::wait_ready() const {
  // Somebody waits: the load starts now if it has not.
  if (_shared->gate) _shared->gate->open();
  std::unique_lock guard(_shared->lock);
  _shared->loaded.wait(guard, [this] { return _shared->done; });
  return _shared->dictionary;
}

FetchResult LocalSource::fetch_pages(const std::string& keyword, int start_page, bool) {
  const std::shared_ptr<const LocalDictionary> words = wait_ready();
  if (!words) throw SourceUnavailable(unavailable());
  std::shared_ptr<const NameFinder> names;
  {
    std::lock_guard guard(_names_lock);
    names = _names;
  }
  LocalDictionary::NameTest is_name;
  if (names) is_name = [&names](std::string_view written) { return names->name(written, {}).has_value(); };
  LocalDictionary::Page page = words->search(keyword, start_page, is_name);
  // Names are shown on this portion: a load under way is waited for. (While they load, a
  // name as a whole is not known as one and is split like any text.)
  if (names && names->loading() && (!page.names.empty() || (page.last && (start_page == 1 || !page.entries.empty()))))
    names->wait();
  if (names && page.whole_name) {
    // A name as a whole (新宿駅, 任天堂): its names first, then the words.
    if (start_page == 1) {
      auto found = names->names(keyword, LocalDictionary::PAGE_SIZE, words->reading(keyword));
      page.entries.insert(page.entries.begin(), std::make_move_iterator(found.begin()),
                          std::make_move_iterator(found.end()));
    }
  } else if (names) {
    for (auto slot = page.names.rbegin(); slot != page.names.rend(); ++slot)
      if (auto name = names->name(slot->written, slot->reading))
        page.entries.insert(page.entries.begin() + static_cast<std::ptrdiff_t>(std::min(slot->at, page.entries.size())),
                            std::move(*name));
    using Names = LocalDictionary::Page::Names;
    if (page.names_wanted != Names::none && page.last && (start_page == 1 || !page.entries.empty()))
      for (auto& name : names->names(page.names_text, LocalDictionary::PAGE_SIZE, words->reading(page.names_text)))
        page.entries.push_back(std::move(name));
  }
  {
    std::lock_guard guard(_raw_lock);
    _raw_pages.emplace_back(start_page, page.entries);
  }
  FetchResult result;
  // The dictionary knows its last page: no further load that would only meet an empty one.
  result.exhausted = page.last;
  result.next_page = page.entries.empty() ? start_page : start_page + 1;
  result.entries = std::move(page.entries);
  result.split = std::move(page.split);
  result.note = std::move(page.note);
  result.kanji_first = page.kanji_first;
  return result;
}

void LocalSource::set_names(std::shared_ptr<const NameFinder> names) {
  std::lock_guard guard(_names_lock);
  _names = std::move(names);
}

void LocalSource::reset() {
  std::lock_guard guard(_raw_lock);
  _raw_pages.clear();
}

std::string LocalSource::last_json() const {
  std::vector<std::pair<int, std::vector<DictionaryEntry>>> pages;
  {
    std::lock_guard guard(_raw_lock);
    pages = _raw_pages;
  }
  std::string out;
  for (auto& [number, entries] : pages) {
    if (!out.empty()) out += '\n';
    out += "--- api page " + std::to_string(number) + " ---\n";
    out += LocalDictionary::api_body(std::move(entries)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return out;
}

std::string LocalSource::failure_text(std::string_view source, std::string_view detail) {
  return "辞書ファイル " + std::string(source) +
         " を読み込めませんでした。Debian の edict パッケージが必要です（" + std::string(detail) + "）";
}
