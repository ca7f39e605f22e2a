#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "formats/lines.h"

namespace converter::formats {
namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for_each_line(text, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

TEST(LinesTest, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  using L = std::vector<std::string>;
  const std::vector<std::pair<std::string_view, L>> cases = {
      {"", L{}},
      {"a", L{"a"}},
      {"a\n", L{"a"}},
      {"a\r\nb\r\n", L{"a", "b"}},
      {"a\nb", L{"a", "b"}},
      {"\n", L{""}},
      {"\r\n", L{""}},
      {"a\n\n", L{"a", ""}},
      {"a\r", L{"a\r"}},           // no line feed: the carriage return stays
      {"a\r\r\nb", L{"a\r", "b"}},  // only one carriage return is removed
      {"\xEF\xBB\xBF" "a\n", L{"\xEF\xBB\xBF" "a"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(lines_of(text), expected) << ::testing::PrintToString(text);
}

TEST(LinesTest, StopsWhenTheCallbackSaysSo) {
  int seen = 0;
  bool finished = for_each_line("a\nb\nc\n", [&](std::string_view) { return ++seen < 2; });
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace converter::formats
