// Doing independent work on all cores while its results are used in order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace converter::formats {

// Calls produce(i) for every i in [0, count) on worker threads, at most kWindow
// ahead of the consumer, and consume(i, result) on the calling thread in the
// order of i. An exception from produce is rethrown on the calling thread when
// its result is due; one from consume stops the workers and propagates.
template <class Result>
void parallel_in_order(size_t count, const std::function<Result(size_t)>& produce,
                       const std::function<void(size_t, Result&&)>& consume) {
  constexpr size_t kWindow = 64;
  unsigned workers = std::min(std::thread::hardware_concurrency(), 8u);
  if (workers <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) consume(i, produce(i));
    return;
  }

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
  };
  std::vector<Slot> slots(kWindow);
  std::mutex mutex;
  std::condition_variable produced, consumed;
  size_t next = 0;  // the next index to hand out
  size_t done = 0;  // how many results were consumed
  bool stop = false;

  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::unique_lock lock(mutex);
        consumed.wait(lock, [&] { return stop || next >= count || next < done + kWindow; });
        if (stop || next >= count) return;
        i = next++;
      }
      Slot slot;
      try {
        slot.result.emplace(produce(i));
      } catch (...) {
        slot.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        slots[i % kWindow] = std::move(slot);
      }
      produced.notify_all();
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
  try {
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
    for (size_t i = 0; i < count; ++i) {
      Slot slot;
      {
        std::unique_lock lock(mutex);
        Slot& ready = slots[i % kWindow];
        produced.wait(lock, [&] { return ready.result.has_value() || ready.error; });
        slot = std::move(ready);
        ready = Slot{};
        ++done;
      }
      consumed.notify_all();
      if (slot.error) std::rethrow_exception(slot.error);
      consume(i, std::move(*slot.result));
    }
  } catch (...) {
    stop_workers();
    throw;
  }
  stop_workers();
}

}  // namespace converter::formats
