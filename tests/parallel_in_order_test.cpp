#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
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

TEST(ParallelInOrderTest, WorkThatWaitsGetsMoreWorkersThanCoresWorkThatComputesDoesNot) {
  struct Case {
    std::chrono::milliseconds wait;
    bool more_than_cores;
  };
  const int cores = static_cast<int>(std::min(std::thread::hardware_concurrency(), kMaxWorkers));
  for (const Case& c : {Case{std::chrono::milliseconds(8), true}, Case{std::chrono::milliseconds(0), false}}) {
    std::atomic<int> under_way{0}, most{0};
    std::vector<size_t> seen;
    parallel_in_order(
        400,
        [&](size_t i) {
          int now = ++under_way;
          for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
          }
          std::this_thread::sleep_for(c.wait);
          --under_way;
          return i;
        },
        [&](size_t i, size_t&& result) {
          EXPECT_EQ(result, i);
          seen.push_back(i);
        },
        {.longest_run = 1, .runs_ahead = 4, .threads = 16});
    ASSERT_EQ(seen.size(), 400u);
    if (c.more_than_cores) {
      EXPECT_GT(most, cores) << "the waits overlap beyond the cores";
      EXPECT_LE(most, 16);
    } else {
      EXPECT_LE(most, cores) << "quick work keeps to the cores";
    }
  }
}

}  // namespace
}  // namespace converter::util
