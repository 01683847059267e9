#include "names/name_source.h"

#include "common/errors.h"

NameSource::NameSource(std::string path, std::string index_dir)
    : NameSource([path, index_dir] { return NameDictionary::load(path, index_dir); }, path) {}

NameSource::NameSource(Loader loader, std::string source) : _source(std::move(source)) {
  // At the normal priority: a search that shows names waits for them.
  _loader = std::thread([this, loader = std::move(loader)] {
    std::shared_ptr<const NameDictionary> loaded;
    std::string failed;
    try {
      loaded = loader();
      if (!loaded) failed = missing_text(_source, "NamesError: nothing loaded");
    } catch (const std::exception& e) {
      failed = missing_text(_source, describe_failure(e));
    } catch (...) {
      failed = missing_text(_source, "Error: unknown failure");
    }
    {
      std::lock_guard guard(_lock);
      _dictionary = std::move(loaded);
      _missing = std::move(failed);
      _done = true;
    }
    _loaded.notify_all();
  });
}

NameSource::~NameSource() {
  if (_loader.joinable()) _loader.join();
}

std::shared_ptr<const NameDictionary> NameSource::dictionary() const {
  std::lock_guard guard(_lock);
  return _dictionary;
}

std::shared_ptr<const NameDictionary> NameSource::wait_ready() const {
  std::unique_lock guard(_lock);
  _loaded.wait(guard, [this] { return _done; });
  return _dictionary;
}

bool NameSource::loading() const {
  std::lock_guard guard(_lock);
  return !_done;
}

void NameSource::wait() const { wait_ready(); }

std::string NameSource::missing() const {
  std::lock_guard guard(_lock);
  return _missing;
}

std::vector<DictionaryEntry> NameSource::names(std::string_view keyword, std::size_t limit,
                                              std::string_view reading) const {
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
