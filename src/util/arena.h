// Memory handed out in pieces that all live as long as the arena: the entries of
// every accepted file, held from reading until the summaries are written.
//
// Pieces come from large blocks. Where the system offers it (Linux), a block asks
// for huge pages: the program touches as much fresh memory as it reads, and
// faulting it in page by page costs more than reading the files themselves.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace converter::util {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // `size` uninitialised bytes, valid until the arena is destroyed. Safe to call
  // from several threads at once. Throws std::bad_alloc.
  char* allocate(size_t size);
  // Takes over a block allocated with new[] and frees it with the arena: a large
  // file already read into a block of its own is kept without a copy.
  void adopt(std::unique_ptr<char[]> block);

 private:
  struct Block {
    char* data;
    size_t size;
  };
  static Block new_block(size_t size);
  static void free_block(Block block);

  std::mutex mutex_;
  std::vector<Block> blocks_;
  std::vector<std::unique_ptr<char[]>> adopted_;
  char* next_ = nullptr;  // the free rest of the newest block
  size_t left_ = 0;
};

}  // namespace converter::util
