#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "util/parallel_in_order.h"

namespace converter::util {
namespace {

TEST(ParallelInOrderTest, ConsumesEveryResultInIndexOrder) {
  for (size_t count : {0u, 1u, 7u, 1000u, 20000u}) {
    std::vector<size_t> seen;
    parallel_in_order(
        count, [](size_t i) { return std::to_string(i * 3); },
        [&](size_t i, std::string&& result) {
          EXPECT_EQ(result, std::to_string(i * 3));
          seen.push_back(i);
        });
    ASSERT_EQ(seen.size(), count);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], i);
  }
}

TEST(ParallelInOrderTest, AFailureSurfacesAfterTheResultsBeforeIt) {
  std::vector<size_t> seen;
  EXPECT_THROW(parallel_in_order(
                   5000,
                   [](size_t i) {
                     if (i == 2345) throw std::runtime_error("produce failed");
                     return i;
                   },
                   [&](size_t i, size_t&&) { seen.push_back(i); }),
               std::runtime_error);
  ASSERT_EQ(seen.size(), 2345u);
  EXPECT_EQ(seen.back(), 2344u);
}

TEST(ParallelInOrderTest, AFailingConsumerStopsTheWork) {
  size_t consumed = 0;
  EXPECT_THROW(parallel_in_order(
                   100000, [](size_t i) { return i; },
                   [&](size_t i, size_t&&) {
                     if (i == 10) throw std::runtime_error("consume failed");
                     ++consumed;
                   }),
               std::runtime_error);
  EXPECT_EQ(consumed, 10u);
}

// A result that counts how many of its kind are alive.
struct Counted {
  explicit Counted(std::atomic<int>& alive) : alive(&alive) { ++alive; }
  Counted(Counted&& other) noexcept : alive(std::exchange(other.alive, nullptr)) {}
  Counted& operator=(Counted&&) = delete;
  ~Counted() {
    if (alive) --*alive;
  }
  std::atomic<int>* alive;
};

TEST(ParallelInOrderTest, AConsumerAnsweringFalseStopsTheWorkAndNoResultOutlivesTheCall) {
  for (size_t longest_run : {size_t{1}, size_t{16}}) {
    std::atomic<int> alive = 0;
    std::atomic<size_t> produced = 0;
    std::vector<size_t> seen;
    parallel_in_order(
        100000,
        [&](size_t) {
          ++produced;
          return Counted(alive);
        },
        [&](size_t i, Counted&&) {
          seen.push_back(i);
          return i < 10;
        },
        Pace{.longest_run = longest_run});
    EXPECT_EQ(alive, 0);
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.back(), 10u);
    // The workers kept within their bound: a few runs each, not the whole count.
    EXPECT_LE(produced, 11 + kMaxWorkers * 4 * longest_run);
  }
}

TEST(ParallelInOrderTest, OneWorkerProducesInOrderOneAfterTheOther) {
  std::vector<size_t> produced;  // unguarded: a second producer would be a data race
  size_t consumed = 0;
  parallel_in_order(
      5000,
      [&](size_t i) {
        produced.push_back(i);
        return i;
      },
      [&](size_t i, size_t&& result) {
        EXPECT_EQ(result, i);
        ++consumed;
      },
      Pace{.most_workers = 1});
  EXPECT_EQ(consumed, 5000u);
  ASSERT_EQ(produced.size(), 5000u);
  for (size_t i = 0; i < produced.size(); ++i) ASSERT_EQ(produced[i], i);
}

}  // namespace
}  // namespace converter::util
