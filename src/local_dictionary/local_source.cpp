#include "local_dictionary/local_source.h"

#include "common/errors.h"

#include <algorithm>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

// Below the window's own thread, so its first paint does not wait for the load on a
// machine of two cores; threads the load starts take the same priority.
void LocalSource::lower_this_thread() {
#ifdef __linux__
  constexpr int LOAD_NICENESS = 10;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), LOAD_NICENESS);
#endif
}

LocalSource::LocalSource(std::string edict_path, std::string index_dir)
    : LocalSource([edict_path, index_dir] { return LocalDictionary::load(edict_path, LocalDictionary::MECAB_DIR, index_dir); },
                  edict_path) {}

LocalSource::LocalSource(Loader loader, std::string source) : _source(std::move(source)) {
  _loader = std::thread([this, loader = std::move(loader)] { _load(loader); });
}

LocalSource::~LocalSource() {
  if (_loader.joinable()) _loader.join();
}

void LocalSource::_load(const Loader& loader) {
  lower_this_thread();
  std::shared_ptr<const LocalDictionary> loaded;
  std::string failed;
  try {
    loaded = loader();
    if (!loaded) failed = failure_text(_source, "DictionaryError: nothing loaded");
  } catch (const std::exception& e) {
    failed = failure_text(_source, describe_failure(e));
  } catch (...) {
    failed = failure_text(_source, "Error: unknown failure");
  }
  {
    std::lock_guard guard(_lock);
    _dictionary = std::move(loaded);
    _failure = std::move(failed);
    _done = true;
  }
  _loaded.notify_all();
}

std::shared_ptr<const LocalDictionary> LocalSource::dictionary() const {
  std::lock_guard guard(_lock);
  return _dictionary;
}

bool LocalSource::loading() const {
  std::lock_guard guard(_lock);
  return !_done;
}

std::string LocalSource::unavailable() const {
  std::lock_guard guard(_lock);
  return _failure;
}

std::shared_ptr<const LocalDictionary> LocalSource::wait_ready() const {
  std::unique_lock guard(_lock);
  _loaded.wait(guard, [this] { return _done; });
  return _dictionary;
}

FetchResult LocalSource::fetch_pages(const std::string& keyword, int start_page, bool) {
  const std::shared_ptr<const LocalDictionary> words = wait_ready();
  if (!words) throw SourceUnavailable(unavailable());
  LocalDictionary::Page page = words->search(keyword, start_page);
  std::shared_ptr<const NameFinder> names;
  {
    std::lock_guard guard(_lock);
    names = _names;
  }
  if (names) {
    for (auto slot = page.names.rbegin(); slot != page.names.rend(); ++slot)
      if (auto name = names->name(slot->written, slot->reading))
        page.entries.insert(page.entries.begin() + static_cast<std::ptrdiff_t>(std::min(slot->at, page.entries.size())),
                            std::move(*name));
    if (page.last && (start_page == 1 || !page.entries.empty()))
      for (auto& name : names->names(keyword, LocalDictionary::PAGE_SIZE, words->reading(keyword)))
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
  return result;
}

void LocalSource::set_names(std::shared_ptr<const NameFinder> names) {
  std::lock_guard guard(_lock);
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
