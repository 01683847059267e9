#pragma once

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

// Held while a file is read, changed and written again. A lock that cannot be had (no
// folder, no locking on this system) is no failure: the change goes on without it.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int _fd = -1;
};

}  // namespace keep
