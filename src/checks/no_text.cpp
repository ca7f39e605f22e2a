#include "checks/no_text.h"

#include <cstddef>
#include <cstdint>

namespace converter::checks {
namespace {

// The C0 controls but tab, line feed, form feed and carriage return, and DEL.
constexpr uint32_t kControls = ~((1u << '\t') | (1u << '\n') | (1u << '\f') | (1u << '\r'));
bool is_control(uint32_t c) { return (c < 0x20 && ((kControls >> (c & 0x1F)) & 1) != 0) || c == 0x7F; }

// More than one in twenty.
bool too_many(size_t controls, size_t all) { return all > 0 && controls * 20 > all; }

}  // namespace

bool holds_no_text(std::string_view bytes) {
  if (bytes.empty()) return false;
  // UTF-16: a byte-order mark, or NUL in every other byte (ASCII text as UTF-16)
  // and in almost none of the others. (Loops without a branch a byte: they run
  // over every refused export's first bytes.)
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t pairs = bytes.size() / 2;
  size_t zeros[2] = {0, 0};
  for (size_t i = 0; i < pairs; ++i) {
    zeros[0] += data[2 * i] == 0;
    zeros[1] += data[2 * i + 1] == 0;
  }
  if (bytes.size() % 2 != 0) zeros[0] += data[bytes.size() - 1] == 0;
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
      uint32_t low = data[i + (little_endian ? 0 : 1)];
      uint32_t high = data[i + (little_endian ? 1 : 0)];
      controls += is_control(high << 8 | low);
    }
    return too_many(controls, pairs);
  }
  for (size_t i = 0; i < bytes.size(); ++i) controls += is_control(data[i]);
  return too_many(controls, bytes.size());
}

}  // namespace converter::checks
