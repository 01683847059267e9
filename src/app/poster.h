#pragma once

#include <functional>
#include <mutex>

class QObject;

// Hands closures from a worker to the event loop, run in the order posted on
// the receiver's thread. Once shut, posts are dropped: the receiver is gone.
class Poster {
 public:
  explicit Poster(QObject* receiver);

  void post(std::function<void()> closure);
  // Called on the receiver's thread before the receiver dies.
  void shut();

 private:
  std::mutex _lock;
  QObject* _receiver;
};
