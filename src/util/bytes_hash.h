// A 64-bit hash of bytes, a word at a time: the checks keep hashes of lines
// rather than lines, and hash every line of every export taken.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace converter::util {

inline uint64_t bytes_hash(std::string_view bytes) {
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ bytes.size();
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    hash ^= hash >> 32;
  }
  uint64_t rest = 0;
  std::memcpy(&rest, bytes.data() + at, bytes.size() - at);
  hash = (hash ^ rest) * 0xc4ceb9fe1a85ec53ull;
  return hash ^ (hash >> 29);
}

}  // namespace converter::util
