#include "local_dictionary/big_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace big_memory {

void* allocate(std::size_t bytes) {
  if (bytes == 0) return nullptr;
#if VELMORI_HAVE_MMAP
  if (bytes >= LARGE) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
  }
#endif
  void* p = std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void release(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
#if VELMORI_HAVE_MMAP
  if (bytes >= LARGE) {
    munmap(p, bytes);
    return;
  }
#endif
  std::free(p);
}

FileBytes::FileBytes(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  try {
    read_from(fd, path, limit);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

FileBytes::FileBytes(int fd, const std::string& path, std::size_t limit) { read_from(fd, path, limit); }

void FileBytes::read_from(int fd, const std::string& path, std::size_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), path);
  if (!S_ISREG(st.st_mode)) throw std::system_error(EINVAL, std::generic_category(), path);
  const auto expected = static_cast<std::size_t>(st.st_size);
  if (st.st_size < 0 || expected > limit) throw std::system_error(EFBIG, std::generic_category(), path);
  // One byte more than the file holds, to see it grow.
  _buffer = Buffer(expected + 1);
  std::size_t at = 0;
  while (at <= expected) {
    const ssize_t n = ::pread(fd, _buffer.data() + at, expected + 1 - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), path);
    if (n == 0) break;
    at += static_cast<std::size_t>(n);
  }
  if (at > expected) throw std::system_error(EAGAIN, std::generic_category(), path + " changed while read");
  _size = at;
}

}  // namespace big_memory
