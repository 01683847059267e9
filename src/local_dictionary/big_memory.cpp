#include "local_dictionary/big_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#if VELMORI_HAVE_MMAP
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

FileBytes::FileBytes(const std::string& path) {
#if VELMORI_HAVE_MMAP
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno != 0 && !S_ISREG(st.st_mode) ? EINVAL : errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), path);
  }
  if (st.st_size > 0) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, flags, fd, 0);
    if (p != MAP_FAILED) {
      _map = p;
      _map_size = static_cast<std::size_t>(st.st_size);
      _view = std::string_view(static_cast<const char*>(p), _map_size);
      close(fd);
      return;
    }
  }
  close(fd);
#endif
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw std::system_error(errno, std::generic_category(), path);
  char chunk[1 << 16];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) _read.append(chunk, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw std::system_error(EIO, std::generic_category(), path);
  _view = _read;
}

void FileBytes::drop_resident() const {
#if VELMORI_HAVE_MMAP
  // Never written, so the private mapping's pages are the file's own and may be dropped.
  if (_map != nullptr) madvise(_map, _map_size, MADV_DONTNEED);
#endif
}

FileBytes::~FileBytes() {
#if VELMORI_HAVE_MMAP
  if (_map != nullptr) munmap(_map, _map_size);
#endif
}

}  // namespace big_memory
