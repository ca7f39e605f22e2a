#include <algorithm>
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

// A recycle bin or restore point on a stick or a share holds deleted files: the
// walk neither enters it nor lists what is in it as passed over; a folder of
// the clerk's own beside it, whatever its name, is walked.
TEST(WalkTest, ASystemsOwnFoldersAreNeverEntered) {
  fs::path root = fs::temp_directory_path() / ("walk-test-" + std::to_string(std::random_device{}()));
  for (const char* file : {"$RECYCLE.BIN/S-1-5-21-1001/$RA1B2C3.txt", "$Recycle.Bin/S-1-5-18/desktop.ini",
                           ".Trashes/501/Lohnexport-3-2024.txt", ".Trash-1000/files/Lohnexport-3-2024.txt",
                           "System Volume Information/IndexerVolumeGuid", "sub/.TRASHES/a.txt",
                           "Papierkorb/a.txt", ".Trash-/a.txt", "Trash-1000/a.txt", "RECYCLE.BIN/a.txt", "a.txt"}) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << "x";
  }
  std::vector<PassedEntry> passed;
  const std::vector<WalkEvent> events = walk(root, keep_txt, passed);
  std::vector<std::string> found, passed_over;
  for (const WalkEvent& event : events) found.push_back(fs::relative(event.path, root).generic_string());
  for (const PassedEntry& entry : passed) passed_over.push_back(fs::relative(entry.path, root).generic_string());
  fs::remove_all(root);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{".Trash-/a.txt", "Papierkorb/a.txt", "RECYCLE.BIN/a.txt",
                                             "Trash-1000/a.txt", "a.txt"}));
  EXPECT_TRUE(passed_over.empty()) << passed_over.front();
}

}  // namespace
}  // namespace converter::io
