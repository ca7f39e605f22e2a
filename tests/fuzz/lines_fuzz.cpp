// libFuzzer target for the line splitter and the line checks. Properties:
// - no line holds a line feed, and the lines written with CR LF split again into
//   the same lines;
// - the direct line check of each format gives the same answer as its pattern
//   compiled by RE2 straight from the pattern text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "formats/lines.h"
#include "io/utf8.h"

namespace {

using namespace converter;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> lines;
  formats::for_each_line(text, [&](std::string_view line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!io::is_valid_utf8(text)) return -1;  // the parser never splits anything else
  static const re2::RE2 lohn(formats::css_egecko_lohn::LINE_PATTERN);
  static const re2::RE2 fehlzeiten(formats::css_egecko_fehlzeiten::LINE_PATTERN);

  std::vector<std::string_view> lines = split(text);
  std::string rejoined;
  for (std::string_view line : lines) {
    if (line.find('\n') != std::string_view::npos) fail("a line holds a line feed");
    if (formats::css_egecko_lohn::line_matches(line) != re2::RE2::FullMatch(line, lohn)) {
      fail("Lohn line check disagrees with its pattern");
    }
    if (formats::css_egecko_fehlzeiten::line_matches(line) != re2::RE2::FullMatch(line, fehlzeiten)) {
      fail("Fehlzeiten line check disagrees with its pattern");
    }
    rejoined.append(line).append("\r\n");
  }
  if (split(rejoined) != lines) fail("lines written with CR LF do not split into the same lines");
  return 0;
}
