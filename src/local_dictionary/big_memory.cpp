#include "local_dictionary/big_memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

struct FileBytes::Lease {
  int fd;                // our own open of the file, holding the lease
  char* base;            // the mapping
  std::size_t length;    // whole pages
  std::size_t size;      // the file's bytes
  std::atomic<bool> copied{false};
};

namespace {

#ifdef __linux__

// Set once before any handler can run; read by the handler.
volatile std::sig_atomic_t wake_fd = -1;

extern "C" void on_lease_break(int) {
  // Only what a signal handler may do: one byte down a pipe that never blocks.
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd, &byte, 1);
  errno = saved;
}

// The mappings under a lease, and the thread that copies one whose lease is being broken.
struct Watcher {
  std::mutex mutex;
  std::vector<FileBytes::Lease*> leases;
  int wake_read = -1;
  int signal = 0;

  // Into anonymous memory put at the mapping's own addresses (one mremap), so every view
  // taken from it stays valid and a search reading meanwhile sees the same bytes before and
  // after. Read with pread, never through the mapping: a file the kernel has let go of after
  // its break time may be short by now, and pread does not fault. Called with `mutex` held.
  static void copy_out(FileBytes::Lease& lease) {
    if (lease.copied.load()) return;
    void* copy = mmap(nullptr, lease.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) return;  // the writer waits out the lease break time
    std::size_t at = 0;
    while (at < lease.size) {
      const ssize_t n = ::pread(lease.fd, static_cast<char*>(copy) + at, lease.size - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    mprotect(copy, lease.length, PROT_READ);
    if (mremap(copy, lease.length, lease.length, MREMAP_MAYMOVE | MREMAP_FIXED, lease.base) == MAP_FAILED) {
      munmap(copy, lease.length);
      return;
    }
    lease.copied.store(true);
    // Only now may the writer go on.
    ::fcntl(lease.fd, F_SETLEASE, F_UNLCK);
    ::close(lease.fd);
    lease.fd = -1;
  }

  // Any lease no longer held for reading is being broken (or was let go by the kernel).
  void check_all() {
    const std::lock_guard lock(mutex);
    for (FileBytes::Lease* lease : leases)
      if (!lease->copied.load() && ::fcntl(lease->fd, F_GETLEASE) != F_RDLCK) copy_out(*lease);
  }

  void run() {
    sigset_t ours;
    sigemptyset(&ours);
    sigaddset(&ours, signal);
    sigaddset(&ours, SIGIO);
    pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
    char bytes[64];
    for (;;) {
      const ssize_t n = ::read(wake_read, bytes, sizeof bytes);
      if (n < 0 && errno != EINTR) return;
      check_all();
    }
  }
};

bool handled(int signal) {
  struct sigaction old {};
  return sigaction(signal, nullptr, &old) == 0 &&
         ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL);
}

// Made once and never destroyed: its thread runs until the process ends.
Watcher* watcher() {
  static Watcher* const w = []() -> Watcher* {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    auto* made = new Watcher;
    made->wake_read = fds[0];
    wake_fd = fds[1];
    for (int s = SIGRTMIN + 2; s <= SIGRTMAX - 2 && made->signal == 0; ++s)
      if (!handled(s)) made->signal = s;
    struct sigaction action {};
    action.sa_handler = on_lease_break;
    action.sa_flags = SA_RESTART;  // a writer of our own, held in open(), goes on by itself
    sigemptyset(&action.sa_mask);
    if (made->signal == 0 || sigaction(made->signal, &action, nullptr) != 0) {
      made->signal = 0;
      return made;
    }
    // A full queue of real-time signals comes as SIGIO, whose default ends the process.
    if (!handled(SIGIO)) sigaction(SIGIO, &action, nullptr);
    try {
      std::thread([made] { made->run(); }).detach();
    } catch (const std::system_error&) {
      made->signal = 0;
    }
    return made;
  }();
  return w;
}

#endif

}  // namespace

int lease_signal() {
#ifdef __linux__
  Watcher* w = watcher();
  return w ? w->signal : 0;
#else
  return 0;
#endif
}

bool FileBytes::map(int given, std::size_t limit) {
#ifdef __linux__
  Watcher* w = watcher();
  if (w == nullptr || w->signal == 0) return false;
  // A descriptor of our own: the lease and its signal belong to this open of the file.
  const int fd = ::fcntl(given, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto give_up = [fd] {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return false;
  };
  // The signal is chosen before the lease exists: SIGIO by default would end the process.
  if (::fcntl(fd, F_SETSIG, w->signal) != 0 || ::fcntl(fd, F_SETOWN, ::getpid()) != 0) return give_up();
  // Refused while anyone has the file open for writing, by another owner, or where the file
  // system has no leases.
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return give_up();
  // The size as it is under the lease: nothing changes it from now on without telling us.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<std::size_t>(st.st_size) > limit)
    return give_up();
  const auto size = static_cast<std::size_t>(st.st_size);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t length = (size + page - 1) / page * page;
  void* base = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return give_up();
  auto* lease = new Lease{fd, static_cast<char*>(base), length, size};
  {
    const std::lock_guard lock(w->mutex);
    w->leases.push_back(lease);
    // A break that came before the lease was listed woke the watcher for nothing.
    if (::fcntl(fd, F_GETLEASE) != F_RDLCK) Watcher::copy_out(*lease);
  }
  _lease = lease;
  _data = lease->base;
  _size = size;
  return true;
#else
  (void)given, (void)limit;
  return false;
#endif
}

FileBytes::~FileBytes() {
#ifdef __linux__
  if (_lease == nullptr) return;
  Watcher* w = watcher();
  const std::lock_guard lock(w->mutex);
  w->leases.erase(std::remove(w->leases.begin(), w->leases.end(), _lease), w->leases.end());
  munmap(_lease->base, _lease->length);
  if (_lease->fd >= 0) {
    ::fcntl(_lease->fd, F_SETLEASE, F_UNLCK);
    ::close(_lease->fd);
  }
  delete _lease;
#endif
}

bool FileBytes::shared() const { return _lease != nullptr && !_lease->copied.load(); }

void FileBytes::drop_pages() const {
#ifdef __linux__
  if (_lease == nullptr) return;
  const std::lock_guard lock(watcher()->mutex);
  // Never once copied: the anonymous copy would be lost, not dropped.
  if (!_lease->copied.load()) madvise(_lease->base, _lease->length, MADV_DONTNEED);
#endif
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

FileBytes::FileBytes(int fd, const std::string& path, std::size_t limit, Hold hold) {
  if (hold == Hold::SHARE && map(fd, limit)) return;
  read_from(fd, path, limit);
}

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
  _data = _buffer.data();
}

}  // namespace big_memory
