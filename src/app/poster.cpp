#include "app/poster.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define VELMORI_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORI_TSAN 1
#endif
#endif

#ifdef VELMORI_TSAN
#include <sanitizer/tsan_interface.h>

namespace {

// Qt hands a posted closure to the event loop under futex locks that ThreadSanitizer cannot
// see in the uninstrumented Qt, so every closure would read as racing with its own post.
// The hand-over is marked on the wrapper's own address, the one thing the receiving thread
// knows without reading memory the worker wrote: invokeMethod moves the wrapper into the
// block it posts (earlier copies stay on the posting thread), that move releases, and
// running or dropping the block acquires first. One mark per closure orders each closure
// after its own post only, so whatever the worker writes after posting still counts.
class HandOver {
 public:
  explicit HandOver(std::function<void()> closure) : _closure(std::move(closure)) {}
  HandOver(const HandOver& other) = default;
  HandOver(HandOver&& other) noexcept : _closure(std::move(other._closure)) { __tsan_release(this); }
  HandOver& operator=(const HandOver&) = delete;
  HandOver& operator=(HandOver&&) = delete;
  ~HandOver() { __tsan_acquire(this); }

  void operator()() {
    __tsan_acquire(this);
    _closure();
  }

 private:
  std::function<void()> _closure;
};

}  // namespace
#endif

Poster::Poster(QObject* receiver) : _receiver(receiver) {}

void Poster::post(std::function<void()> closure) {
  // Held while posting, so that shut() cannot complete in the middle of a post.
  std::lock_guard guard(_lock);
  if (!_receiver) return;
#ifdef VELMORI_TSAN
  QMetaObject::invokeMethod(_receiver, HandOver(std::move(closure)), Qt::QueuedConnection);
#else
  QMetaObject::invokeMethod(_receiver, std::move(closure), Qt::QueuedConnection);
#endif
}

void Poster::shut() {
  std::lock_guard guard(_lock);
  _receiver = nullptr;
}
