// Entry counting: how many entries one stored entry stands for, by the rules
// of the DATEV exports (Lohn und Gehalt: text, LODAS: bytes). The CSS eGecko
// formats keep one line per entry and count their lines; nothing here calls
// these, which are kept, tested, for those formats.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace converter::formats {

namespace datev_lohn_gehalt {
// Text entries: the line feeds, plus one for a non-empty part after the last one.
std::size_t count_entries(std::string_view text);
}  // namespace datev_lohn_gehalt

namespace datev_lodas {
// Byte-buffer entries: the bytes equal to 0x0A.
std::size_t count_entries(std::span<const std::byte> bytes);
}  // namespace datev_lodas

}  // namespace converter::formats
