#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "util/arena.h"

namespace converter::util {
namespace {

struct Piece {
  char* data;
  size_t size;
  char fill;
};

// Pieces taken from several threads at once, of sizes from nothing to a block of
// their own, never overlap: each keeps what was written into it.
TEST(ArenaTest, PiecesFromSeveralThreadsNeverOverlap) {
  Arena arena;
  const std::vector<size_t> sizes = {0, 1, 7, 4096, 100000, 3, 65536};
  std::vector<std::vector<Piece>> pieces(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < pieces.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (size_t size : sizes) {
          if (round == 19) size <<= 6;  // up to 6 MB, a block of its own
          char fill = static_cast<char>('a' + (t * 7 + static_cast<size_t>(round)) % 26);
          char* data = arena.allocate(size);
          std::memset(data, fill, size);
          pieces[t].push_back({data, size, fill});
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& of_thread : pieces) {
    for (const Piece& piece : of_thread) {
      ASSERT_EQ(std::string(piece.data, piece.size), std::string(piece.size, piece.fill)) << piece.size << " bytes";
    }
  }
}

TEST(ArenaTest, AnAdoptedBlockLivesAsLongAsTheArena) {
  auto arena = std::make_unique<Arena>();
  auto block = std::make_unique<char[]>(16);
  std::memcpy(block.get(), "kept as it is", 14);
  const char* data = block.get();
  arena->adopt(std::move(block));
  (void)arena->allocate(1 << 20);
  EXPECT_STREQ(data, "kept as it is");
  arena.reset();  // frees the block; AddressSanitizer reports a leak if it does not
}

}  // namespace
}  // namespace converter::util
