// Building blocks for checking a line against a line pattern without the regular
// expression engine. Each answers exactly for ASCII text and says Undecided where
// a character outside ASCII (such as a digit of another script) could change the
// answer; the caller then asks the compiled pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace converter::formats::scan {

enum class Match { No, Yes, Undecided };

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline const char* skip_digits(const char* p, const char* end) {
  while (p != end && is_digit(*p)) ++p;
  return p;
}

// Whether [p, end) starts with a date of the shape dd.dd.dddd (any decimal digits).
inline Match date_at(const char* p, const char* end) {
  if (end - p < 10) return Match::No;  // too short even for ASCII digits, the shortest
  unsigned char high = 0;
  for (int i = 0; i < 10; ++i) high |= static_cast<unsigned char>(p[i]);
  if (high & 0x80) return Match::Undecided;
  bool ok = is_digit(p[0]) && is_digit(p[1]) && p[2] == '.' && is_digit(p[3]) && is_digit(p[4]) &&
            p[5] == '.' && is_digit(p[6]) && is_digit(p[7]) && is_digit(p[8]) && is_digit(p[9]);
  return ok ? Match::Yes : Match::No;
}

// The bytes of word that are zero, each marked by its high bit. Exact: unlike
// the shorter borrow trick, a zero byte never marks the byte above it.
inline uint64_t zero_bytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// Whether [p, end) holds exactly `count` carets and no backslash. It stops
// within a word of the first caret past `count`, so no length of line can make
// the count wrap. Eight bytes at a time: this part is most of every line.
inline bool exact_carets_without_backslash(const char* p, const char* end, size_t count) {
  constexpr uint64_t kEach = 0x0101010101010101ull;
  size_t carets = 0;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (zero_bytes(word ^ (kEach * '\\')) != 0) return false;
    // The marks as ones, summed by the multiply into the top byte (at most 8).
    carets += static_cast<size_t>(((zero_bytes(word ^ (kEach * '^')) >> 7) * kEach) >> 56);
    if (carets > count) return false;
  }
  for (; p != end; ++p) {
    if (*p == '\\') return false;
    if (*p == '^' && ++carets > count) return false;
  }
  return carets == count;
}

// The position of the first caret in [p, end) if no backslash comes before it; else null.
inline const char* next_caret(const char* p, const char* end) {
  for (; p != end; ++p) {
    if (*p == '^') return p;
    if (*p == '\\') return nullptr;
  }
  return nullptr;
}

}  // namespace converter::formats::scan
