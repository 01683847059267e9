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

// A whole file's bytes. Either read into memory of the process's own, or, for a file of the
// user's own that nobody has open for writing, mapped read-only and shared with the system's
// file cache under a read lease: when any program opens the file for writing or truncates
// it, the kernel holds that program back and tells us with a signal; the mapped bytes are then
// copied into our own memory at the same addresses before the lease is let go, so the writer
// goes on only once nothing of ours points into the file. Views taken from `bytes()` stay
// valid and unchanged either way. Throws std::system_error when the file cannot be opened or
// read, is no regular file, is larger than `limit`, or grows while it is read.
class FileBytes {
 public:
  enum class Hold { COPY, SHARE };
  struct Lease;  // the mapping and its lease, as the watcher sees them
  // Opened without blocking on a FIFO put in the file's place; always copied.
  explicit FileBytes(const std::string& path, std::size_t limit = SIZE_MAX);
  // An open file, read from its start; the descriptor stays the caller's. SHARE maps it where
  // a lease can be had, and copies it otherwise.
  FileBytes(int fd, const std::string& path, std::size_t limit = SIZE_MAX, Hold hold = Hold::COPY);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  // 8-aligned.
  std::string_view bytes() const { return {_data, _size}; }
  // Whether the bytes are still the file cache's (not yet copied after a lease break).
  bool shared() const;
  // The bytes held in the process's own memory: all of them once copied, none while shared.
  std::size_t owned() const { return shared() ? 0 : _size; }
  // Lets go of the pages a whole read (the checks) brought into this process while they are
  // shared: they stay in the file cache and come back at the next touch.
  void drop_pages() const;

 private:
  void read_from(int fd, const std::string& path, std::size_t limit);
  bool map(int fd, std::size_t limit);
  Buffer _buffer;
  Lease* _lease = nullptr;  // registered with the lease watcher while mapped
  const char* _data = nullptr;
  std::size_t _size = 0;
};

// The signal that tells of a lease break, chosen once among the real-time signals no one
// else handles; 0 when leases are not used.
int lease_signal();

}  // namespace big_memory
