#include "keep/writer.h"

#include <algorithm>

namespace keep {

Writer::Writer(Timing timing) : _timing(timing) {}

Writer::~Writer() { finish(FINISH_LIMIT); }

void Writer::request(const std::string& key, Job job, bool now) {
  if (_timing.at_once) {
    {
      std::lock_guard lock(_state->mutex);
      if (_state->stop) return;
      // Whatever waits for this file is replaced: the job holds all of it.
      _state->pending.erase(key);
    }
    if (job(Clock::now() + _timing.lock_wait) == Outcome::done) return;
    now = false;
  }
  std::lock_guard lock(_state->mutex);
  if (_state->stop) return;
  const auto due = now ? Clock::now() : Clock::now() + _timing.gather;
  if (auto it = _state->pending.find(key); it != _state->pending.end()) {
    it->second.job = std::move(job);
    it->second.due = std::min(it->second.due, due);
    it->second.tried_in_flush = 0;
  } else {
    _state->pending.emplace(key, Pending{std::move(job), due});
  }
  // Started at the first write: a window that keeps nothing has no such thread.
  if (!_thread.joinable()) _thread = std::thread(&Writer::_run, _state, _timing);
  _state->wake.notify_one();
}

void Writer::_run(std::shared_ptr<State> state, Timing timing) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    auto next = state->pending.begin();
    for (auto it = state->pending.begin(); it != state->pending.end(); ++it) {
      if (it->second.due < next->second.due) next = it;
    }
    const auto now = Clock::now();
    const bool have = next != state->pending.end();
    // While flushing, whatever is waiting runs at once; a job that was put off during
    // this flush (its lock held) waits for its own time.
    const auto urgent_now = [&](const Pending& p) {
      return state->urgent && now < state->urgent_deadline && p.tried_in_flush != state->flush_round;
    };
    if (have && !(next->second.due <= now) && state->urgent) {
      for (auto it = state->pending.begin(); it != state->pending.end(); ++it) {
        if (urgent_now(it->second)) next = it;
      }
    }
    const bool runnable = have && (next->second.due <= now || urgent_now(next->second));
    if (!runnable) {
      if (state->urgent) {
        state->urgent = false;
        state->idle.notify_all();
      }
      if (state->stop) return;
      // At rest: no timer, no wake-up until a request comes.
      if (have) {
        state->wake.wait_until(lock, next->second.due);
      } else {
        state->wake.wait(lock);
      }
      continue;
    }
    Job job = std::move(next->second.job);
    const std::string key = next->first;
    state->pending.erase(next);
    ++state->running;
    const auto deadline =
        state->urgent ? std::min(state->urgent_deadline, now + timing.lock_wait) : now + timing.lock_wait;
    lock.unlock();
    Outcome outcome = Outcome::done;
    try {
      outcome = job(deadline);
    } catch (...) {
      outcome = Outcome::done;  // a job that throws is not tried again
    }
    lock.lock();
    --state->running;
    // Kept for later unless a newer request for the same file came meanwhile: that one
    // holds everything this one had.
    if (outcome == Outcome::retry && !state->pending.contains(key)) {
      state->pending.emplace(key, Pending{std::move(job), Clock::now() + std::max(timing.retry, timing.lock_wait),
                                          state->urgent ? state->flush_round : 0u});
    }
  }
}

bool Writer::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(_state->mutex);
  if (!_thread.joinable()) return _state->pending.empty();
  const auto deadline = Clock::now() + limit;
  _state->urgent = true;
  ++_state->flush_round;
  _state->urgent_deadline = deadline;
  _state->wake.notify_one();
  _state->idle.wait_until(lock, deadline, [this] { return !_state->urgent && _state->running == 0; });
  return _state->pending.empty() && _state->running == 0;
}

bool Writer::finish(std::chrono::milliseconds limit) {
  if (_finished) return true;
  _finished = true;
  const bool all = flush(limit);
  {
    std::lock_guard lock(_state->mutex);
    _state->stop = true;
    _state->wake.notify_one();
  }
  if (!_thread.joinable()) return all;
  if (all) {
    _thread.join();
  } else {
    // A job still waiting for its lock ends on its own, holding its state.
    _thread.detach();
  }
  return all;
}

}  // namespace keep
