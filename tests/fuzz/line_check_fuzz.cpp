// libFuzzer target: the direct line checks of both formats must give the same
// answer as their line patterns compiled by RE2 from the pattern text, on every
// line the parser can hand them (valid UTF-8 without a line feed).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <re2/re2.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "io/utf8.h"

namespace {

using namespace converter;

void expect_same(bool fast, const re2::RE2& pattern, std::string_view line, const char* format) {
  if (fast != re2::RE2::FullMatch(line, pattern)) {
    std::fprintf(stderr, "%s line check disagrees with its pattern (check says %d)\n", format, fast);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string_view::npos || !io::is_valid_utf8(line)) return -1;
  static const re2::RE2 lohn(formats::css_egecko_lohn::LINE_PATTERN);
  static const re2::RE2 fehlzeiten(formats::css_egecko_fehlzeiten::LINE_PATTERN);
  expect_same(formats::css_egecko_lohn::line_matches(line), lohn, line, "Lohn");
  expect_same(formats::css_egecko_fehlzeiten::line_matches(line), fehlzeiten, line, "Fehlzeiten");
  return 0;
}
