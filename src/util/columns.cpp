#include "util/columns.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace converter::util {
namespace {

struct CodePointRange {
  char32_t first, last;
};

#include "util/column_widths.inc"

bool in(const CodePointRange* begin, const CodePointRange* end, char32_t code_point) {
  const CodePointRange* at =
      std::upper_bound(begin, end, code_point, [](char32_t cp, const CodePointRange& range) { return cp < range.first; });
  return at != begin && code_point <= at[-1].last;
}

// The code point at the start of `text` and its length in bytes; a byte that
// begins no well-formed character is one of U+FFFD.
std::pair<char32_t, size_t> next_code_point(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return {U'\uFFFD', 1};
  char32_t code_point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {U'\uFFFD', 1};
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < kLeast[length] || code_point > 0x10FFFF || surrogate) return {U'\uFFFD', 1};
  return {code_point, length};
}

}  // namespace

int code_point_columns(char32_t code_point) {
  if (code_point < 0x300) return code_point == 0x00AD || code_point >= 0x20 ? 1 : 0;
  if (in(std::begin(kNoColumns), std::end(kNoColumns), code_point)) return 0;
  if (in(std::begin(kTwoColumns), std::end(kTwoColumns), code_point)) return 2;
  return 1;
}

size_t columns(std::string_view utf8) {
  size_t total = 0;
  while (!utf8.empty()) {
    auto [code_point, length] = next_code_point(utf8);
    total += static_cast<size_t>(code_point_columns(code_point));
    utf8.remove_prefix(length);
  }
  return total;
}

size_t prefix_of_columns(std::string_view utf8, size_t room) {
  size_t taken = 0, at = 0;
  while (at < utf8.size()) {
    // One character of a width of its own and the marks after it.
    auto [code_point, length] = next_code_point(utf8.substr(at));
    size_t end = at + length;
    size_t width = static_cast<size_t>(code_point_columns(code_point));
    while (end < utf8.size()) {
      auto [mark, mark_length] = next_code_point(utf8.substr(end));
      if (code_point_columns(mark) != 0) break;
      end += mark_length;
    }
    if (taken + width > room) return at;
    taken += width;
    at = end;
  }
  return utf8.size();
}

}  // namespace converter::util
