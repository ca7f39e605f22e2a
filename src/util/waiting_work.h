// Telling work that waits (for a disk, a server, a cloud) from work that
// computes, and starting the threads that let its waits overlap.
#pragma once

#include <chrono>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace converter::util {

// The time an item takes, on average over the last few: each new one weighs
// 1/newest_share, so that one item held up for a moment does not count as waiting.
class RecentAverage {
 public:
  explicit RecentAverage(int newest_share) : share_(newest_share) {}

  // Does the item, timing it.
  template <class Item>
  decltype(auto) time(Item&& item) {
    struct Timer {
      RecentAverage& of;
      std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
      ~Timer() { of.average_ += (std::chrono::steady_clock::now() - start - of.average_) / of.share_; }
    } timer{*this};
    return item();
  }
  bool at_least(std::chrono::nanoseconds time) const { return average_ >= time; }

 private:
  int share_;
  std::chrono::nanoseconds average_{0};
};

// Starts threads running `body` until `threads` holds `wanted`, or the system
// allows no more (those started do the work). False in that case.
template <class Body>
bool start_threads(std::vector<std::jthread>& threads, size_t wanted, const Body& body) {
  while (threads.size() < wanted) {
    try {
      threads.emplace_back(body);
    } catch (const std::system_error&) {
      return false;
    }
  }
  return true;
}

}  // namespace converter::util
