/*
 * Wraps what differs between Windows, macOS and other Unix systems: folders, processes, line
 * breaks, fonts and file access. Failures come back as an empty string or false instead of an
 * error message, so callers must check for them. cache_dir and home_path build on home_dir, which
 * on Unix falls back to the account database. The file functions treat data as raw bytes and
 * convert no line breaks.
 */
#include "common/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace platform {

Kind current() {
#if defined(_WIN32)
  return Kind::Windows;
#elif defined(__APPLE__)
  return Kind::MacOS;
#else
  return Kind::Other;
#endif
}

#ifndef _WIN32
// The entry's strings lie inside `buffer`, so the folder is returned as a copy. An account without
// an entry gives an empty string.
std::string account_home(unsigned uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system states no limit; the buffer then starts at 4096 bytes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  while (true) {
    const int rc = getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the buffer was too small. It doubles until it has reached 1 MiB, after which
    // the error counts as a failure.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || !found || !found->pw_dir) return {};
    return found->pw_dir;
  }
}
#endif

std::string home_dir() {
#ifdef _WIN32
  if (const char* profile = std::getenv("USERPROFILE"); profile && *profile) return profile;
  const char* drive = std::getenv("HOMEDRIVE");
  const char* path = std::getenv("HOMEPATH");
  // The two join without a separator: "C:" and "\Users\me" give "C:\Users\me".
  if (drive && path && *drive && *path) return std::string(drive) + path;
  return {};
#else
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return account_home(getuid());
#endif
}

std::string cache_dir() {
#ifdef _WIN32
  if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) return local;
  return {};
#else
  // A relative XDG_CACHE_HOME is ignored, because it would depend on the working directory.
  if (current() == Kind::Other)
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return xdg;
  const std::string home = home_dir();
  if (home.empty()) return {};
  // A home of "/" gives "/.cache", without a doubled slash.
  const std::string base = home.back() == '/' ? home : home + "/";
  return base + (current() == Kind::MacOS ? "Library/Caches" : ".cache");
#endif
}

std::string home_path(std::string_view file_name) {
  std::string dir = home_dir();
  // Without a home the result is empty; a bare file name would point into the working directory.
  if (dir.empty()) return {};
#ifdef _WIN32
  const char sep = '\\';
#else
  const char sep = '/';
#endif
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += sep;
  return dir + std::string(file_name);
}

// Zero and negative numbers are refused first: to kill() they stand for process groups, not for
// one process.
bool process_running(long long pid) {
  if (pid <= 0) return false;
#ifdef _WIN32
  // A larger number would be cut to 32 bits by the cast and ask about another process: 0x100000001
  // would become 1.
  if (pid > 0xFFFFFFFFLL) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Being denied access shows that the process exists.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // If the exit code cannot be read, the process counts as running.
  const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
#else
  // The round trip through pid_t catches numbers that do not fit the type.
  if (pid != static_cast<pid_t>(pid)) return false;
  // Signal 0 only asks; EPERM means the process exists under another user.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

long long current_pid() {
#ifdef _WIN32
  return static_cast<long long>(GetCurrentProcessId());
#else
  return static_cast<long long>(getpid());
#endif
}

// Linux clears the process's dumpable flag. Other Unix systems set both the soft and the hard
// limit to zero, and an unprivileged process cannot raise the hard one again. On Windows this does
// nothing.
void disable_core_dumps() {
#if defined(__linux__)
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#elif !defined(_WIN32)
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
#endif
}

std::string_view line_break() { return current() == Kind::Windows ? "\r\n" : "\n"; }

// Expects bare "\n" breaks: on Windows each gets a "\r" before it, even one that already has it.
std::string native_line_breaks(std::string_view text) {
  if (current() != Kind::Windows) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

FontFamilies font_families(Kind kind) {
  switch (kind) {
    case Kind::Windows:
      return {"Segoe UI", "Yu Gothic UI"};
    case Kind::MacOS:
      return {"Helvetica Neue", "Hiragino Sans"};
    case Kind::Other:
      break;
  }
  return {"DejaVu Sans", "Noto Sans CJK JP"};
}

// Both paths must lie on one file system, or the rename at the end fails. Until that rename `path`
// keeps its old content, so a failed write does not damage it.
bool write_file_atomic(const std::string& path, const std::string& temp_path,
                       std::string_view data) {
#ifdef _WIN32
  HANDLE file = CreateFileA(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const char* p = data.data();
  std::size_t left = data.size();
  bool ok = true;
  while (ok && left > 0) {
    // WriteFile takes a 32-bit length, so large data goes out in chunks of at most 1 GiB: 2.5 GiB
    // needs at least three calls.
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    // A write of zero bytes counts as a failure, as otherwise the loop would never end.
    ok = WriteFile(file, p, chunk, &written, nullptr) != 0 && written > 0;
    p += written;
    left -= written;
  }
  // The data reaches the disk before the rename makes it the cache, as fsync does below.
  ok = ok && FlushFileBuffers(file) != 0;
  // CloseHandle stands first in the condition so that the handle is closed even after a failed
  // write.
  ok = CloseHandle(file) != 0 && ok;
  if (!ok) return false;
  return MoveFileExA(temp_path.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  // A file left under our own process number by an earlier process is ours to replace;
  // anything else there (a link put in place) is removed, never followed.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temp_path.c_str(), flags, 0600);
  // O_EXCL makes open fail when the name is taken. The entry is unlinked and the open tried once
  // more; if the name is taken again, the write is given up.
  if (fd < 0 && errno == EEXIST && ::unlink(temp_path.c_str()) == 0) fd = ::open(temp_path.c_str(), flags, 0600);
  if (fd < 0) return false;
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // A signal interrupted the call before any byte was written, so the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    // write() may take only part of the data; the loop goes on with the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    return false;
  }
  // close() can still report a write error, and then the old file must stay.
  if (::close(fd) != 0) return false;
  return std::rename(temp_path.c_str(), path.c_str()) == 0;
#endif
}

bool append_file(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return false;
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Flushing first lets an error in writing the buffered bytes show in the returned state.
  out.flush();
  return static_cast<bool>(out);
}

// `out` is changed only on success. A file larger than `max_bytes` is refused, not cut short.
bool read_file(const std::string& path, std::string& out, std::size_t max_bytes) {
#ifdef _WIN32
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > max_bytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data(static_cast<std::size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken yields fewer bytes and is refused.
  if (static_cast<std::uintmax_t>(in.gcount()) != size || in.bad()) return false;
  out = std::move(data);
  return true;
#else
  // Without blocking: a FIFO put in the file's place must not hold the caller forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The checks use the open descriptor, so they hold for the very file that is read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return false;
  }
  // A regular file of known size is read in one go into its final place: large caches are
  // read at every start. It may still grow or shrink while it is read.
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  for (;;) {
    // A full buffer does not prove the end of the file. A file of 100 bytes fills it at once, the
    // buffer grows to 65536, the next read returns 0, and the data is cut back to 100.
    if (have == data.size()) {
      if (data.size() >= max_bytes) {
        // One byte more than allowed tells a grown file from one that ends here.
        char probe;
        ssize_t n;
        do n = ::read(fd, &probe, 1); while (n < 0 && errno == EINTR);
        ::close(fd);
        // A further byte means the file is over the limit; a read error is refused as well.
        if (n != 0) return false;
        out = std::move(data);
        return true;
      }
      data.resize(std::min(max_bytes, std::max<std::size_t>(data.size() * 2, 65536)));
    }
    const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Drops the unused tail left by growing the buffer or by a file that shrank.
  data.resize(have);
  out = std::move(data);
  return true;
#endif
}

}  // namespace platform
