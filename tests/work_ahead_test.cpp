/*
 * Runs WorkAhead with work that counts its own calls, and checks from the counts how much runs at
 * once, how far ahead it gets and that take() gives results in index order. The work may run on
 * other threads while the test's own thread takes, so the shared counters are atomic. What the
 * work captures or refers to is declared before the WorkAhead, and so outlives it.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "util/work_ahead.h"

namespace converter::util {
namespace {

using namespace std::chrono_literals;

// Work that notes how many items are under way at once and how far ahead of
// the last item taken it goes.
struct Probe {
  std::atomic<int> under_way{0}, most_under_way{0}, started{0}, taken{0}, most_ahead{0};
  std::chrono::milliseconds wait{0};

  std::string operator()(size_t i) {
    int now = ++under_way;
    // A failed exchange reloads most, so the loop ends once the stored maximum is at least now. A
    // plain store could overwrite a higher value from another thread.
    for (int most = most_under_way; now > most && !most_under_way.compare_exchange_weak(most, now);) {
    }
    // This item counts too: the sixth to start with 4 taken is 2 ahead.
    int ahead = ++started - taken;
    for (int most = most_ahead; ahead > most && !most_ahead.compare_exchange_weak(most, ahead);) {
    }
    std::this_thread::sleep_for(wait);
    --under_way;
    return "item " + std::to_string(i);
  }
};

TEST(WorkAheadTest, QuickWorkIsDoneInItsTurnWaitingWorkAheadManyAtOnce) {
  struct Case {
    std::chrono::milliseconds wait;
    size_t count;
    int fewest_at_once, most_at_once;
  };
  // Three items can overlap at most three deep, and the lower bound of 1 does not require that
  // they do.
  for (const Case& c : {Case{0ms, 200, 1, 1}, Case{5ms, 200, 8, 16}, Case{5ms, 3, 1, 3}}) {
    SCOPED_TRACE(std::to_string(c.wait.count()) + " ms, " + std::to_string(c.count) + " items");
    Probe probe;
    probe.wait = c.wait;
    // Atomics cannot be copied, so the probe goes in by reference and the test reads the same
    // counters.
    WorkAhead<std::string> ahead(c.count, std::ref(probe), [](size_t) { return size_t{1}; });
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(ahead.take(), "item " + std::to_string(i));
      ++probe.taken;
    }
    EXPECT_GE(probe.most_under_way, c.fewest_at_once);
    EXPECT_LE(probe.most_under_way, c.most_at_once);
    // The window, and one more while take() hands an item over.
    EXPECT_LE(probe.most_ahead, 33) << "never more items ahead than the window";
    // One after another, 200 waits of 5 ms take 1000 ms; the limit here is 250 ms.
    if (c.wait > 0ms && c.count > 100) {
      EXPECT_LT(std::chrono::steady_clock::now() - start, c.wait * c.count / 4) << "the waits overlap";
    }
  }
}

TEST(WorkAheadTest, TheWeightAheadIsBoundedButOneItemAlwaysGoes) {
  // Each item weighs 10: limit 30 allows 3 + 1 = 4 ahead, while 5 / 10 gives 0, raised to 1, so 2.
  for (size_t limit : {30u, 5u}) {  // three items' weight; less than one
    Probe probe;
    probe.wait = 3ms;
    WorkAhead<std::string> ahead(60, std::ref(probe), [](size_t) { return size_t{10}; }, {.weight = limit});
    for (size_t i = 0; i < 60; ++i) {
      ASSERT_EQ(ahead.take(), "item " + std::to_string(i));
      ++probe.taken;
    }
    // Items of that weight, or one; and one more while take() hands an item over.
    EXPECT_LE(probe.most_ahead, std::max<int>(static_cast<int>(limit / 10), 1) + 1) << limit;
  }
}

// A result that counts itself while it lives.
struct Counted {
  // The parameter hides the member and has been moved from, hence this->alive.
  Counted(size_t i, std::shared_ptr<std::atomic<int>> alive) : i(i), alive(std::move(alive)) { ++*this->alive; }
  // Leaves other.alive null, so the destructor of a moved-from object does not count down and each
  // result counts once.
  Counted(Counted&& other) noexcept : i(other.i), alive(std::move(other.alive)) {}
  Counted& operator=(Counted&&) = delete;
  ~Counted() {
    if (alive) --*alive;
  }
  size_t i;
  std::shared_ptr<std::atomic<int>> alive;
};

TEST(WorkAheadTest, WhatIsDroppedIsDestroyedAndDoneAgainInItsTurn) {
  auto alive = std::make_shared<std::atomic<int>>(0);
  std::vector<std::atomic<int>> calls(40);
  {
    WorkAhead<Counted> ahead(
        40,
        [&](size_t i) {
          ++calls[i];
          std::this_thread::sleep_for(3ms);
          return Counted(i, alive);
        },
        [](size_t) { return size_t{1}; });
    // Each taken result dies at the end of its statement, so none of these adds to alive below.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ahead.take().i, i);
    std::this_thread::sleep_for(50ms);  // the threads go ahead
    ahead.drop_ahead();
    EXPECT_EQ(*alive, 0) << "nothing done ahead lives on";
    int done_ahead = 0;
    for (size_t i = 5; i < 40; ++i) done_ahead += calls[i];
    EXPECT_GT(done_ahead, 0);
    {
      Counted fifth = ahead.take();  // done in its turn, nothing ahead
      EXPECT_EQ(fifth.i, 5u);
      EXPECT_EQ(*alive, 1);
    }
    ahead.resume();
    for (size_t i = 6; i < 20; ++i) EXPECT_EQ(ahead.take().i, i);
  }
  EXPECT_EQ(*alive, 0) << "what was not taken is destroyed at the end";
  EXPECT_GE(calls[5], 1);
  int again = 0;
  // Items 5 to 19 were all taken, so each has at least one call and no term is negative.
  for (size_t i = 5; i < 20; ++i) again += calls[i] - 1;
  EXPECT_GT(again, 0) << "what was dropped is done again";
}

TEST(WorkAheadTest, AFailureIsThrownInItsTurn) {
  WorkAhead<size_t> ahead(
      30,
      [](size_t i) {
        std::this_thread::sleep_for(2ms);
        if (i == 17) throw std::runtime_error("item 17 failed");
        return i;
      },
      [](size_t) { return size_t{1}; });
  for (size_t i = 0; i < 17; ++i) EXPECT_EQ(ahead.take(), i);
  EXPECT_THROW(ahead.take(), std::runtime_error);
  // The failed item uses up its turn, so the next take() moves on to 18.
  EXPECT_EQ(ahead.take(), 18u);
}

}  // namespace
}  // namespace converter::util
