#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// The learner's own files in the home folder (search history, word list): read with a
// size cap, written through a temporary file and one rename, set aside when damaged, and
// changed under a lock so that two windows writing lose nothing of each other's.
namespace keep {

struct FileText {
  bool exists = false;    // false: no file there (a first start)
  bool readable = false;  // a regular file read whole, within the cap
  std::string text;
};

FileText read_kept(const std::string& path, std::size_t max_bytes);
bool write_kept(const std::string& path, const std::string& data);
// Renames a damaged file out of the way, beside it; the new path, or empty when it failed.
std::string set_aside(const std::string& path);
// The local date and time in strftime's `format`.
std::string local_time(const char* format);

using Clock = std::chrono::steady_clock;

// How long a change waits for another program's lock before it is kept in memory and
// tried again later; on the writer's thread only, never the window's.
constexpr std::chrono::milliseconds LOCK_WAIT{2000};

// Held while a file is read, changed and written again (NAME.lock, mode 0600). Another
// program's lock is waited for until `deadline`, never taken over: held() is then false
// and the change must not be written. A system without locking, or a lock file that
// cannot be made beside the file, is no holder: the change goes on.
class FileLock {
 public:
  explicit FileLock(const std::string& path, Clock::time_point deadline = Clock::now() + LOCK_WAIT);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return _held; }

 private:
  int _fd = -1;
  bool _held = true;
};

}  // namespace keep
