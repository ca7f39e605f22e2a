// Work that waits (for a disk, a server, a cloud) done ahead of its turn by
// threads of its own, and taken in order by the calling thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "util/waiting_work.h"

namespace converter::util {

// How much is done ahead of the item taken last.
struct Ahead {
  size_t threads = 16;  // items under way at once: the waits that overlap, whatever the cores
  size_t items = 32;    // items done or under way and not taken, at most
  size_t weight = 64u << 20;  // their weight together, at most (but always one item)
  // Nothing is done ahead until items take this long on average (of the last
  // eight or so): quick work is done in its turn, where handing it over would
  // cost more than it saves.
  std::chrono::microseconds slow{1000};
};

// Does work(i) for i in [0, count) in take(), in the order of i, until items
// take ahead.slow or longer; from then on also on threads of its own, ahead of
// take(), keeping to `ahead`. A result not taken is destroyed: by drop_ahead(),
// or at the end. work must be safe to call on several threads at once;
// weight(i) is the item's share of ahead.weight.
template <class Result>
class WorkAhead {
 public:
  WorkAhead(size_t count, std::function<Result(size_t)> work, std::function<size_t(size_t)> weight, Ahead ahead = {})
      : count_(count), work_(std::move(work)), weight_(std::move(weight)), ahead_(ahead),
        slots_(std::max<size_t>(ahead.items, 1)) {}
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;
  ~WorkAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    threads_.clear();  // joins; the slots, and the results in them, go after
  }

  // The result of the next item in order (the first call: item 0), done by
  // one of the threads or, if none took it yet, here. An exception from its
  // work is thrown here.
  Result take() {
    std::unique_lock lock(mutex_);
    const size_t i = taken_;
    Slot& slot = slots_[i % slots_.size()];
    if (next_ == i) {  // nobody took it up: do it here
      ++next_;
      weight_ahead_ += weight_(i);
      ++under_way_;
      lock.unlock();
      average_.time([&] { fill(slot, i); });
      if (threads_.empty() && average_.at_least(ahead_.slow)) {
        start_threads(threads_, std::min(ahead_.threads, count_), [this] { run(); });
      }
      lock.lock();
      --under_way_;
    }
    consumer_waits_ = true;
    ready_.wait(lock, [&] { return slot.done; });
    consumer_waits_ = false;
    Slot taken = std::move(slot);
    clear(slot);
    ++taken_;
    weight_ahead_ -= weight_(i);
    const bool wake = threads_waiting_ > 0;
    lock.unlock();
    if (wake) room_.notify_one();  // which wakes the next, if it too may start (run)
    if (taken.error) std::rethrow_exception(taken.error);
    return std::move(*taken.result);
  }

  // Waits for the items under way, destroys every result not taken and does
  // nothing ahead until resume(): the next item is then done afresh.
  void drop_ahead() {
    std::vector<Slot> dropped;
    {
      std::unique_lock lock(mutex_);
      paused_ = true;
      consumer_waits_ = true;
      ready_.wait(lock, [&] { return under_way_ == 0; });
      consumer_waits_ = false;
      for (size_t i = taken_; i < next_; ++i) {
        dropped.push_back(std::move(slots_[i % slots_.size()]));
        clear(slots_[i % slots_.size()]);
        weight_ahead_ -= weight_(i);
      }
      next_ = taken_;
    }
    dropped.clear();  // outside the lock: destroying a result may wait for the system
  }
  void resume() {
    {
      std::lock_guard lock(mutex_);
      paused_ = false;
    }
    room_.notify_all();
  }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };

  // Results may be movable but not assignable (a file that is written).
  static void clear(Slot& slot) {
    slot.result.reset();
    slot.error = nullptr;
    slot.done = false;
  }

  void fill(Slot& slot, size_t i) {
    try {
      slot.result.emplace(work_(i));
    } catch (...) {
      slot.error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    slot.done = true;
  }

  // Whether item next_ may be started now.
  bool may_start() const {
    if (paused_ || next_ >= count_ || next_ >= taken_ + slots_.size()) return false;
    return next_ == taken_ || weight_ahead_ + weight_(next_) <= ahead_.weight;
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++threads_waiting_;
      room_.wait(lock, [&] { return stop_ || may_start(); });
      --threads_waiting_;
      if (stop_) return;
      const size_t i = next_++;
      weight_ahead_ += weight_(i);
      ++under_way_;
      if (threads_waiting_ > 0 && may_start()) room_.notify_one();
      lock.unlock();
      fill(slots_[i % slots_.size()], i);
      lock.lock();
      --under_way_;
      if (consumer_waits_) ready_.notify_one();
    }
  }

  const size_t count_;
  const std::function<Result(size_t)> work_;
  const std::function<size_t(size_t)> weight_;
  const Ahead ahead_;
  std::mutex mutex_;
  std::condition_variable ready_;  // for the calling thread: an item done
  std::condition_variable room_;   // for the threads: an item may be started
  std::vector<Slot> slots_;  // item i in slots_[i % slots_.size()]
  size_t next_ = 0;          // the next item to start
  size_t taken_ = 0;         // items taken
  size_t under_way_ = 0;
  size_t weight_ahead_ = 0;  // of the items started and not taken
  size_t threads_waiting_ = 0;
  RecentAverage average_{8};  // of the items done in take()
  bool consumer_waits_ = false;
  bool paused_ = false;
  bool stop_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace converter::util
