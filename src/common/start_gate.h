#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds a loading thread back until its turn: opened once, by whoever comes first (the window
// painted, the load before it done, somebody waiting for what it loads, the window closing).
// A wait with a deadline never holds a load back for longer than that, whatever is opened.
class StartGate {
 public:
  void open() {
    {
      std::lock_guard guard(_lock);
      _open = true;
    }
    _opened.notify_all();
  }
  bool is_open() const {
    std::lock_guard guard(_lock);
    return _open;
  }
  // True once opened; false when `longest` passed first.
  bool wait(std::chrono::steady_clock::duration longest) const {
    std::unique_lock guard(_lock);
    return _opened.wait_for(guard, longest, [this] { return _open; });
  }

 private:
  mutable std::mutex _lock;
  mutable std::condition_variable _opened;
  bool _open = false;
};
