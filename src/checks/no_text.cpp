#include "checks/no_text.h"

#include <cstddef>
#include <cstdint>

namespace converter::checks {
namespace {

bool is_control(uint32_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F; }

// More than one in twenty.
bool too_many(size_t controls, size_t all) { return all > 0 && controls * 20 > all; }

}  // namespace

bool holds_no_text(std::string_view bytes) {
  if (bytes.empty()) return false;
  // UTF-16: a byte-order mark, or NUL in every other byte (ASCII text as UTF-16)
  // and in almost none of the others.
  size_t zeros[2] = {0, 0};
  for (size_t i = 0; i < bytes.size(); ++i) zeros[i % 2] += bytes[i] == '\0';
  const size_t pairs = bytes.size() / 2;
  int little_endian = -1;  // 1: UTF-16LE, 0: UTF-16BE, -1: none
  if (bytes.starts_with("\xFF\xFE")) {
    little_endian = 1;
  } else if (bytes.starts_with("\xFE\xFF")) {
    little_endian = 0;
  } else if (pairs > 0 && zeros[1] * 10 >= pairs * 9 && zeros[0] * 10 < pairs) {
    little_endian = 1;
  } else if (pairs > 0 && zeros[0] * 10 >= pairs * 9 && zeros[1] * 10 < pairs) {
    little_endian = 0;
  }
  size_t controls = 0;
  if (little_endian >= 0) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      auto low = static_cast<unsigned char>(bytes[i + (little_endian ? 0 : 1)]);
      auto high = static_cast<unsigned char>(bytes[i + (little_endian ? 1 : 0)]);
      controls += is_control(static_cast<uint32_t>(high) << 8 | low);
    }
    return too_many(controls, pairs);
  }
  for (char c : bytes) controls += is_control(static_cast<unsigned char>(c));
  return too_many(controls, bytes.size());
}

}  // namespace converter::checks
