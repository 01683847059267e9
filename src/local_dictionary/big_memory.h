#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define VELMORI_HAVE_MMAP 1
#endif

// Memory for the dictionary's few large arrays. Taking tens of megabytes a 4 KB page at a
// time cost more in page faults than the parse itself; large blocks come straight from the
// system and ask for huge pages where the system offers them.
namespace big_memory {

inline constexpr std::size_t LARGE = std::size_t{1} << 20;

void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;

template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(big_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { big_memory::release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

// An uninitialised byte buffer.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::size_t bytes) : _data(static_cast<char*>(allocate(bytes))), _size(bytes) {}
  ~Buffer() { release(_data, _size); }
  Buffer(Buffer&& o) noexcept : _data(o._data), _size(o._size) { o._data = nullptr, o._size = 0; }
  Buffer& operator=(Buffer&& o) noexcept {
    std::swap(_data, o._data);
    std::swap(_size, o._size);
    return *this;
  }
  char* data() const { return _data; }

 private:
  char* _data = nullptr;
  std::size_t _size = 0;
};

// A whole file's bytes, read into memory of the process's own. Never mapped: a mapped file
// that another program truncates or rewrites in place faults or changes under the reader.
// Throws std::system_error when the file cannot be opened or read, is no regular file, is
// larger than `limit`, or grows while it is read.
class FileBytes {
 public:
  // Opened without blocking on a FIFO put in the file's place.
  explicit FileBytes(const std::string& path, std::size_t limit = SIZE_MAX);
  // An open file, read from its start; the descriptor stays the caller's.
  FileBytes(int fd, const std::string& path, std::size_t limit = SIZE_MAX);
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  // 8-aligned.
  std::string_view bytes() const { return {_buffer.data(), _size}; }

 private:
  void read_from(int fd, const std::string& path, std::size_t limit);
  Buffer _buffer;
  std::size_t _size = 0;
};

}  // namespace big_memory
