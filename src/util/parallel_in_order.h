// Doing independent work on all cores while its results are used in order.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "util/waiting_work.h"

namespace converter::util {

// More threads than this only wait for the disk and the consumer.
inline constexpr unsigned kMaxWorkers = 8;

// How far the workers go ahead of the consumer.
struct Pace {
  size_t longest_run = 16;  // consecutive indices a worker takes at once
  size_t runs_ahead = 4;    // per worker: runs produced and not yet consumed, at most
  // Work starts with a worker a core (at most kMaxWorkers). Once a worker's items
  // take `slow` or longer on average (of the last four or so), the work is
  // taken to wait (for a network, a cloud) rather than compute, and up to
  // `threads` workers share it.
  unsigned threads = 0;
  std::chrono::milliseconds slow{5};
};

// Calls produce(i) for every i in [0, count) on worker threads and consume(i,
// result) on the calling thread in the order of i, the workers keeping `pace`.
// An exception from produce is rethrown on the calling thread when its
// result is due; one from consume stops the workers and propagates.
template <class Produce, class Consume>
void parallel_in_order(size_t count, Produce&& produce, Consume&& consume, Pace pace = {}) {
  using Result = std::invoke_result_t<Produce&, size_t>;
  const size_t workers = std::max<size_t>(std::min(std::thread::hardware_concurrency(), kMaxWorkers), 1);
  const size_t most_workers = std::max<size_t>(workers, pace.threads);
  auto alone = [&] {
    for (size_t i = 0; i < count; ++i) consume(i, produce(i));
  };
  if (most_workers <= 1 || count <= 1) return alone();
  // Runs long enough to make the hand-over cheap, short enough to share the work:
  // at least 8 runs per worker, so that one slow run leaves the others busy.
  const size_t run = std::clamp<size_t>(count / (workers * 8), 1, std::max<size_t>(pace.longest_run, 1));
  const size_t runs = (count + run - 1) / run;
  // Runs in flight: runs_ahead a worker, for as many workers as there may be.
  const size_t window = most_workers * std::max<size_t>(pace.runs_ahead, 1);
  std::atomic<bool> slow{false};  // a worker's items take `pace.slow` or longer

  struct Slot {
    std::vector<std::optional<Result>> results;
    std::exception_ptr error;
    bool ready = false;
  };
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable produced, consumed;
  size_t next = 0;  // the next run to hand out
  size_t done = 0;  // runs consumed
  bool stop = false;
  bool consumer_waits = false;
  size_t workers_waiting = 0;
  size_t ahead = 0;  // runs in flight for the workers there are

  auto work = [&] {
    RecentAverage average(4);  // of this worker's items
    for (;;) {
      size_t r;
      {
        std::unique_lock lock(mutex);
        ++workers_waiting;
        consumed.wait(lock, [&] { return stop || next >= runs || next < done + ahead; });
        --workers_waiting;
        if (stop || next >= runs) return;
        r = next++;
      }
      Slot slot;
      try {
        size_t end = std::min(count, (r + 1) * run);
        for (size_t i = r * run; i < end; ++i) {
          average.time([&] { slot.results.emplace_back(produce(i)); });
          if (average.at_least(pace.slow)) slow.store(true, std::memory_order_relaxed);
        }
      } catch (...) {
        slot.error = std::current_exception();
      }
      slot.ready = true;
      bool wake;
      {
        std::lock_guard lock(mutex);
        slots[r % window] = std::move(slot);
        wake = consumer_waits;
      }
      if (wake) produced.notify_one();
    }
  };

  std::vector<std::jthread> threads;
  auto stop_workers = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    consumed.notify_all();
    threads.clear();  // joins
  };
  // Starts workers up to `wanted` and widens the window for them.
  bool more_allowed = true;
  auto start_workers = [&](size_t wanted) {
    more_allowed = start_threads(threads, wanted, work);
    {
      std::lock_guard lock(mutex);
      ahead = threads.size() * std::max<size_t>(pace.runs_ahead, 1);
    }
    consumed.notify_all();
  };
  start_workers(workers);
  if (threads.empty()) return alone();
  try {
    for (size_t r = 0; r < runs; ++r) {
      if (more_allowed && threads.size() < most_workers && slow.load(std::memory_order_relaxed)) {
        start_workers(most_workers);
      }
      Slot slot;
      bool wake;
      {
        std::unique_lock lock(mutex);
        Slot& ready = slots[r % window];
        consumer_waits = true;
        produced.wait(lock, [&] { return ready.ready; });
        consumer_waits = false;
        slot = std::move(ready);
        ready = Slot{};
        ++done;
        wake = workers_waiting > 0;
      }
      if (wake) consumed.notify_all();
      // A failed run holds the results before the failing index.
      for (size_t k = 0; k < slot.results.size(); ++k) consume(r * run + k, std::move(*slot.results[k]));
      if (slot.error) std::rethrow_exception(slot.error);
    }
  } catch (...) {
    stop_workers();
    throw;
  }
  stop_workers();
}

}  // namespace converter::util
