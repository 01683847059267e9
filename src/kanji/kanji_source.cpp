/*
 * Runs the loader once on a thread that the constructor starts, then stores the dictionary or a
 * failure text and clears _loading in one step under _lock. Readers therefore see the load either
 * as still running or as fully ended. wait_ready() sleeps on _loaded until that step; the other
 * getters hold the lock only to copy a value.
 */
#include "kanji/kanji_source.h"

#include "common/errors.h"

KanjiSource::KanjiSource(std::string path, Done done)
    : KanjiSource([path] { return KanjiDictionary::load(path); }, path, std::move(done)) {}

KanjiSource::KanjiSource(Loader loader, std::string source, Done done) {
  _thread = std::thread([this, loader = std::move(loader), source = std::move(source), done = std::move(done)] {
    std::shared_ptr<const KanjiDictionary> loaded;
    std::string failed;
    try {
      loaded = loader();
      if (!loaded) failed = failure_text(source, "KanjiError: nothing loaded");
    } catch (const std::exception& e) {
      failed = failure_text(source, describe_failure(e));
    } catch (...) {
      failed = failure_text(source, "Error: unknown failure");
    }
    {
      std::lock_guard guard(_lock);
      _dictionary = std::move(loaded);
      _failure = std::move(failed);
      _loading = false;
    }
    _loaded.notify_all();
    // Called after the lock is released, so the callback may itself call dictionary() or failure()
    // without a deadlock.
    if (done) done();
  });
}

KanjiSource::~KanjiSource() {
  // The thread uses this object's members, so it must end before they are destroyed.
  if (_thread.joinable()) _thread.join();
}

std::shared_ptr<const KanjiDictionary> KanjiSource::dictionary() const {
  std::lock_guard guard(_lock);
  return _dictionary;
}

bool KanjiSource::loading() const {
  std::lock_guard guard(_lock);
  return _loading;
}

std::shared_ptr<const KanjiDictionary> KanjiSource::wait_ready() const {
  std::unique_lock guard(_lock);
  _loaded.wait(guard, [this] { return !_loading; });
  return _dictionary;
}

std::string KanjiSource::failure() const {
  std::lock_guard guard(_lock);
  return _failure;
}

std::string KanjiSource::failure_text(const std::string& source, const std::string& detail) {
  return "漢字カードは使えません（" + source + " を読み込めません: " + detail + "）";
}
