#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "io/walk.h"

namespace converter::io {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool keep_txt(const fs::path& name) { return name.extension() == ".txt"; }

// As slow as a listing on a file server: each name the walk looks at waits.
// Counts the names looked at at once, on whichever thread.
std::atomic<int> looked_at{0}, most_looked_at{0};
bool keep_txt_slowly(const fs::path& name) {
  int now = ++looked_at;
  for (int most = most_looked_at; now > most && !most_looked_at.compare_exchange_weak(most, now);) {
  }
  std::this_thread::sleep_for(1ms);
  --looked_at;
  return keep_txt(name);
}

std::vector<fs::path::string_type> paths_of(const std::vector<WalkEvent>& events) {
  std::vector<fs::path::string_type> paths;
  for (const WalkEvent& event : events) paths.push_back(event.path);
  return paths;
}

TEST(WalkTest, ListingsThatWaitAreFetchedAheadAndTheWalkKeepsItsOrder) {
  fs::path root = fs::temp_directory_path() / ("walk-test-" + std::to_string(std::random_device{}()));
  // 6 clients with 8 months each, 6 files a month (two not kept), and files beside the folders.
  for (int client = 0; client < 6; ++client) {
    for (int month = 0; month < 8; ++month) {
      fs::path folder = root / ("c" + std::to_string(client)) / ("m" + std::to_string(month));
      fs::create_directories(folder);
      for (const char* name : {"a.txt", "b.txt", "c.dat", "d.txt", "e.txt", "f.dat"}) std::ofstream(folder / name) << name;
    }
    std::ofstream(root / ("c" + std::to_string(client) + ".txt")) << "x";
  }

  const std::vector<WalkEvent> quick = walk(root, keep_txt);
  const std::vector<WalkEvent> slow = walk(root, keep_txt_slowly);
  fs::remove_all(root);

  EXPECT_EQ(quick.size(), 6u * 8 * 4 + 6);
  EXPECT_EQ(paths_of(slow), paths_of(quick));
  for (const WalkEvent& event : slow) EXPECT_FALSE(event.error);
  EXPECT_GE(most_looked_at, 4) << "the folders' listings overlap";
  EXPECT_LE(most_looked_at, 16) << "16 at once at most, the walk's own among them";
}

}  // namespace
}  // namespace converter::io
