// The kinds of export the program converts, in the order of a run: the one list
// that the driver, the end screen and the tests go through. Adding a kind takes
// its format file pair, one line here, its tests and its text in the guide.
#pragma once

#include <array>

#include "formats/converter.h"
#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"

namespace converter::formats {

inline constexpr std::array<const ExportKind*, 2> EXPORT_KINDS = {&css_egecko_lohn::KIND, &css_egecko_fehlzeiten::KIND};

}  // namespace converter::formats
