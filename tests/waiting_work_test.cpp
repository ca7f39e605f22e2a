#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "util/waiting_work.h"

#include "failing_allocation.h"

namespace converter::util {
namespace {

using namespace std::chrono_literals;

// Work that notes how many items are under way at once (the owner's among
// them) and how far ahead of the last item taken it goes.
struct Probe {
  std::atomic<int> under_way{0}, most_under_way{0}, started{0}, taken{0}, most_ahead{0};
  std::chrono::milliseconds wait{0};

  std::string operator()(size_t i) {
    int now = ++under_way;
    for (int most = most_under_way; now > most && !most_under_way.compare_exchange_weak(most, now);) {
    }
    int ahead = ++started - taken;
    for (int most = most_ahead; ahead > most && !most_ahead.compare_exchange_weak(most, ahead);) {
    }
    std::this_thread::sleep_for(wait);
    --under_way;
    return "item " + std::to_string(i);
  }
};

constexpr Policy kTestPolicy{.threads = 16, .slow = 1000us, .recent = 8, .window = 32};

TEST(WaitingWorkTest, QuickWorkIsDoneInItsTurnWaitingWorkAheadManyAtOnce) {
  struct Case {
    std::chrono::milliseconds wait;
    size_t count;
    int fewest_at_once, most_at_once;
  };
  // At once: what the threads do and the owner's own item, at most policy.threads.
  for (const Case& c : {Case{0ms, 200, 1, 1}, Case{5ms, 200, 4, 16}, Case{5ms, 3, 1, 3}}) {
    SCOPED_TRACE(std::to_string(c.wait.count()) + " ms, " + std::to_string(c.count) + " items");
    Probe probe;
    probe.wait = c.wait;
    InOrder<std::string> ahead(c.count, kTestPolicy, std::ref(probe), [](size_t) { return size_t{1}; });
    for (size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(ahead.take(), "item " + std::to_string(i));
      ++probe.taken;
    }
    EXPECT_GE(probe.most_under_way, c.fewest_at_once) << "the waits overlap";
    EXPECT_LE(probe.most_under_way, c.most_at_once);
    // The window, and the owner's own item while it is counted as not yet taken.
    EXPECT_LE(probe.most_ahead, 33) << "never more items ahead than the window";
  }
}

TEST(WaitingWorkTest, WorkThatComputesHasACoreEachWorkThatWaitsMore) {
  const int cores = static_cast<int>(std::min<size_t>(usable_cores(), kMostCores));
  Policy computes = kTestPolicy;
  computes.computes = true;
  computes.window = 64;
  for (std::chrono::milliseconds wait : {0ms, 8ms}) {
    SCOPED_TRACE(std::to_string(wait.count()) + " ms");
    Probe probe;
    probe.wait = wait;
    InOrder<std::string> files(300, computes, std::ref(probe));
    for (size_t i = 0; i < 300; ++i) ASSERT_EQ(files.take(), "item " + std::to_string(i));
    EXPECT_LE(probe.most_under_way, wait > 0ms ? 16 : cores) << "a thread a core, the owner taking what they did";
    if (wait > 0ms) {
      EXPECT_GT(probe.most_under_way, cores) << "the waits overlap beyond the cores";
    }
  }
}

#if defined(__linux__)
// This thread, and the threads it starts, on `cores` of the cores it may use, while it lives.
class PinnedTo {
 public:
  explicit PinnedTo(int cores) {
    ::sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &fewer);
        ++taken;
      }
    }
    ::sched_setaffinity(0, sizeof fewer, &fewer);
  }
  ~PinnedTo() { ::sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
};
#elif defined(_WIN32)
// This process on `cores` of the cores it may use, while it lives: the mask
// GetProcessAffinityMask gives, as a job object or "start /affinity" sets it.
class PinnedTo {
 public:
  explicit PinnedTo(int cores) {
    DWORD_PTR system = 0;
    ::GetProcessAffinityMask(::GetCurrentProcess(), &saved_, &system);
    DWORD_PTR fewer = 0;
    for (int cpu = 0, taken = 0; cpu < 64 && taken < cores; ++cpu) {
      if (saved_ & (DWORD_PTR{1} << cpu)) {
        fewer |= DWORD_PTR{1} << cpu;
        ++taken;
      }
    }
    ::SetProcessAffinityMask(::GetCurrentProcess(), fewer);
  }
  ~PinnedTo() { ::SetProcessAffinityMask(::GetCurrentProcess(), saved_); }

 private:
  DWORD_PTR saved_ = 0;
};
#endif

#if defined(__linux__) || defined(_WIN32)

TEST(WaitingWorkTest, WorkThatComputesTakesNoMoreThreadsThanTheCoresItMayUse) {
  if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "needs more cores than the mask below";
  PinnedTo two(2);
  EXPECT_EQ(usable_cores(), 2u) << "the affinity mask, not the machine's count";
  Policy computes = kTestPolicy;
  computes.computes = true;
  Probe probe;
  probe.wait = 0ms;
  InOrder<std::string> files(200, computes, std::ref(probe));
  for (size_t i = 0; i < 200; ++i) ASSERT_EQ(files.take(), "item " + std::to_string(i));
  EXPECT_LE(probe.most_under_way, 2);
}
#endif

TEST(WaitingWorkTest, TheWeightAheadIsBoundedButOneItemAlwaysGoes) {
  for (size_t limit : {30u, 5u}) {  // three items' weight; less than one
    Probe probe;
    probe.wait = 3ms;
    Policy policy = kTestPolicy;
    policy.weight = limit;
    InOrder<std::string> ahead(60, policy, std::ref(probe), [](size_t) { return size_t{10}; });
    for (size_t i = 0; i < 60; ++i) {
      ASSERT_EQ(ahead.take(), "item " + std::to_string(i));
      ++probe.taken;
    }
    // Items of that weight, or one; and the owner's own.
    EXPECT_LE(probe.most_ahead, std::max<int>(static_cast<int>(limit / 10), 1) + 1) << limit;
    EXPECT_GE(probe.most_ahead, 2) << "work went ahead";
  }
}

// A result that counts itself while it lives.
struct Counted {
  Counted(size_t i, std::shared_ptr<std::atomic<int>> alive) : i(i), alive(std::move(alive)) { ++*this->alive; }
  Counted(Counted&& other) noexcept : i(other.i), alive(std::move(other.alive)) {}
  Counted& operator=(Counted&&) = delete;
  ~Counted() {
    if (alive) --*alive;
  }
  size_t i;
  std::shared_ptr<std::atomic<int>> alive;
};

TEST(WaitingWorkTest, WhatIsDroppedIsDestroyedAndDoneAgainInItsTurn) {
  auto alive = std::make_shared<std::atomic<int>>(0);
  std::vector<std::atomic<int>> calls(40);
  {
    InOrder<Counted> ahead(40, kTestPolicy, [&](size_t i) {
      ++calls[i];
      std::this_thread::sleep_for(3ms);
      return Counted(i, alive);
    });
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ahead.take().i, i);
    // The threads go ahead: wait until they did some (no time bound to miss).
    auto done_ahead = [&] {
      int done = 0;
      for (size_t i = 5; i < 40; ++i) done += calls[i];
      return done;
    };
    while (done_ahead() == 0) std::this_thread::sleep_for(1ms);
    ahead.drop_ahead();
    EXPECT_EQ(*alive, 0) << "nothing done ahead lives on";
    const int before = done_ahead();
    {
      Counted fifth = ahead.take();  // done in its turn, nothing ahead
      EXPECT_EQ(fifth.i, 5u);
      EXPECT_EQ(*alive, 1);
      EXPECT_EQ(done_ahead(), before + 1) << "nothing goes ahead until resume()";
    }
    ahead.resume();
    for (size_t i = 6; i < 20; ++i) EXPECT_EQ(ahead.take().i, i);
  }
  EXPECT_EQ(*alive, 0) << "what was not taken is destroyed at the end";
  int again = 0;
  for (size_t i = 5; i < 20; ++i) again += calls[i] - 1;
  EXPECT_GT(again, 0) << "what was dropped is done again";
}

TEST(WaitingWorkTest, AFailureOnAnyThreadIsThrownInItsTurn) {
  for (bool computes : {false, true}) {
    SCOPED_TRACE(computes ? "computing" : "waiting");
    Policy policy = kTestPolicy;
    policy.computes = computes;
    InOrder<size_t> ahead(30, policy, [](size_t i) {
      std::this_thread::sleep_for(2ms);
      if (i == 17) throw std::bad_alloc();
      return i;
    });
    for (size_t i = 0; i < 17; ++i) EXPECT_EQ(ahead.take(), i);
    EXPECT_THROW(ahead.take(), std::bad_alloc);
    EXPECT_EQ(ahead.take(), 18u);
  }
}

TEST(WaitingWorkTest, AnItemWhoseTakeFailsIsTheNextToTake) {
  // The work is quick: each item is done in its turn, and the first allocation
  // of a turn is the one for its outcome.
  InOrder<size_t> items(10, kTestPolicy, [](size_t i) { return i; });
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(items.take(), i);
  testing::fail_after_allocations(0);
  EXPECT_THROW(items.take(), std::bad_alloc);
  testing::allocate_as_usual();
  for (size_t i = 3; i < 10; ++i) EXPECT_EQ(items.take(), i) << "nothing skipped";
}

TEST(WaitingWorkTest, AWeightThatFailsOnlyKeepsItsItemFromGoingAhead) {
  Policy computes = kTestPolicy;
  computes.computes = true;  // threads from the start: every item after the first is asked for
  std::atomic<int> weighed{0};
  InOrder<size_t> items(
      40, computes, [](size_t i) { return i; },
      [&](size_t i) -> size_t {
        ++weighed;
        if (i == 17) throw std::bad_alloc();
        return 1;
      });
  for (size_t i = 0; i < 40; ++i) ASSERT_EQ(items.take(), i);
  EXPECT_GT(weighed, 1) << "items were asked for ahead";
}

TEST(WaitingWorkTest, KeysAskedForAreDoneAheadInTheOrderAskedAndEachTakenOnce) {
  // A tree, listed as a walk lists it: each item asks for its children, and the
  // owner takes them depth first.
  std::atomic<int> calls{0};
  WaitingWork<std::string, std::vector<std::string>>* self = nullptr;
  WaitingWork<std::string, std::vector<std::string>> tree(kTestPolicy, [&](const std::string& node) {
    ++calls;
    std::this_thread::sleep_for(2ms);
    std::vector<std::string> children;
    if (node.size() < 4) {
      for (char c : {'a', 'b', 'c'}) children.push_back(node + c);
    }
    for (const std::string& child : children) self->ask(child);
    return children;
  });
  self = &tree;
  std::vector<std::string> order, stack{"r"};
  while (!stack.empty()) {
    std::string node = stack.back();
    stack.pop_back();
    order.push_back(node);
    std::vector<std::string> children = tree.take(node);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  ASSERT_EQ(order.size(), 1u + 3 + 9 + 27);
  EXPECT_EQ(order[1], "ra");
  EXPECT_EQ(order.back(), "rccc");
  EXPECT_EQ(calls, 40) << "each node done once, ahead or in its turn";
  EXPECT_EQ(tree.take("never asked"), std::vector<std::string>{}) << "a key not asked for is done here";
}

}  // namespace
}  // namespace converter::util
