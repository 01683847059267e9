/*
 * Provides the file handling under the kept lists: a capped read, a write through a temporary
 * file, a rename for damaged files and a lock between programs. A change takes a FileLock, checks
 * held(), calls read_kept(), edits, and calls write_kept() before the lock goes out of scope. The
 * lock is on a separate ".lock" file, because the data file is replaced by each write and a lock
 * on it would stay with the old one.
 */
#include "keep/kept_file.h"

#include "common/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keep {
namespace {

// The process id keeps two programs apart, and the counter two writes within one program.
std::string temp_path_for(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(platform::current_pid()) + "." + std::to_string(counter.fetch_add(1));
}

}  // namespace

std::string local_time(const char* format) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char buf[64];
  // strftime returns 0 when the result does not fit in the buffer, whose contents are then
  // unspecified.
  return std::strftime(buf, sizeof buf, format, &local) ? std::string(buf) : std::string();
}

FileText read_kept(const std::string& path, std::size_t max_bytes) {
  FileText out;
#ifdef _WIN32
  std::error_code ec;
  out.exists = std::filesystem::exists(path, ec);
  if (!out.exists) return out;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > max_bytes || !std::filesystem::is_regular_file(path, ec)) return out;
  out.readable = platform::read_file(path, out.text) && out.text.size() <= max_bytes;
  return out;
#else
  // Not through a link, and a FIFO put in its place must not block the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Only ENOENT means a first start. Other errors, such as ELOOP for a symbolic link, report a
    // file that exists but is not readable, so callers do not mistake it for an empty list.
    out.exists = errno != ENOENT;
    return out;
  }
  out.exists = true;
  struct stat st {};
  // Asked of the open descriptor, not the path, so the answer is about the very file that is read
  // below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return out;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<std::size_t>(n) > max_bytes) {
      ::close(fd);
      return out;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  out.readable = true;
  // Set only after a complete read; each early return leaves the text empty and readable false.
  out.text = std::move(text);
  return out;
#endif
}

bool write_kept(const std::string& path, const std::string& data) {
  const std::string temp = temp_path_for(path);
  if (platform::write_file_atomic(path, temp, data)) return true;
  std::remove(temp.c_str());
  return false;
}

std::string set_aside(const std::string& path) {
  const std::string base = path + ".damaged-" + local_time("%Y%m%d-%H%M%S");
  for (int n = 0; n < 100; ++n) {
    const std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as taken. The check
    // matters because rename would replace an existing file on POSIX; a taken name gets "-1", "-2"
    // and so on.
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
    std::filesystem::rename(path, aside, ec);
    return ec ? std::string() : aside;
  }
  return {};
}

FileLock::FileLock(const std::string& path, Clock::time_point deadline) {
#ifndef _WIN32
  if (path.empty()) return;
  _fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (_fd < 0) return;
  struct stat st {};
  if (::fstat(_fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) != 0) ::fchmod(_fd, 0600);
  // Another program holds it for a read and a write, or a tool for longer: waited for,
  // never taken over, since writing without it loses what the holder writes.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    // Tried before the deadline is looked at, so a deadline of now still gives one attempt. The
    // pauses grow as 1, 2, 4, 8, 16 and then 20 ms.
    if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locking here: no holder either
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  // Reached only when the deadline passes; the other ways out leave held() true.
  _held = false;
#else
  (void)path;
  (void)deadline;
#endif
}

FileLock::~FileLock() {
#ifndef _WIN32
  if (_fd >= 0) ::close(_fd);  // closing releases the lock
#endif
}

}  // namespace keep
