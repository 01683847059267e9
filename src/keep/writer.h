#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace keep {

// The thread that writes the learner's files (history, word list, settings), so the
// window never waits for the disk or for another program's lock. Requests with the same
// key are one write: several searches within `gather` are written once. A job that could
// not have its lock is kept and run again after `retry`.
class Writer {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Outcome { done, retry };
  // Runs on the writer's thread; `deadline` bounds any wait for a lock.
  using Job = std::function<Outcome(Clock::time_point deadline)>;

  struct Timing {
    std::chrono::milliseconds gather{1000};
    std::chrono::milliseconds retry{5000};
    std::chrono::milliseconds lock_wait{2000};
    // Each job runs at once on the caller's thread (a job that cannot write still waits
    // for its retry on the writer's): for tests that read a file right after a handler.
    bool at_once = false;
  };

  Writer() : Writer(Timing{}) {}
  explicit Writer(Timing timing);
  // finish(FINISH_LIMIT).
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The latest job for `key` replaces one still waiting; `now` skips the gathering.
  void request(const std::string& key, Job job, bool now = false);
  // Runs every waiting job at once and waits for them, at most `limit`; true when none is
  // left. Later requests are still taken.
  bool flush(std::chrono::milliseconds limit);
  // As flush, and then takes no more: at close. A job still running after `limit` is left
  // to finish on its own thread.
  bool finish(std::chrono::milliseconds limit);

  static constexpr std::chrono::milliseconds FINISH_LIMIT{3000};

 private:
  struct Pending {
    Job job;
    Clock::time_point due;
    unsigned tried_in_flush = 0;  // a job put off during a flush waits for its own time
  };
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::map<std::string, Pending> pending;
    int running = 0;
    bool urgent = false;
    unsigned flush_round = 0;
    bool stop = false;
    Clock::time_point urgent_deadline{};
  };
  static void _run(std::shared_ptr<State> state, Timing timing);

  Timing _timing;
  std::shared_ptr<State> _state = std::make_shared<State>();
  std::thread _thread;
  bool _finished = false;
};

}  // namespace keep
