#include "formats/entry.h"

#include <algorithm>

namespace converter::formats {

std::size_t datev_lohn_gehalt::count_entries(std::string_view text) {
  std::size_t feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  bool open_tail = !text.empty() && text.back() != '\n';
  return feeds + (open_tail ? 1 : 0);
}

std::size_t datev_lodas::count_entries(std::span<const std::byte> bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), std::byte{0x0A}));
}

}  // namespace converter::formats
