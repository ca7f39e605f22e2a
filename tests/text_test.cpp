#include <string>
#include <vector>

#include <tuple>

#include <gtest/gtest.h>

#include "formats/lines.h"
#include "io/path_text.h"
#include "io/utf8.h"

namespace converter {
namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  formats::for_each_line(text, [&](std::string_view line) {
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
  for (const auto& [text, expected] : cases) EXPECT_EQ(lines_of(text), expected) << testing::PrintToString(text);
}

TEST(LinesTest, StopsWhenTheCallbackSaysSo) {
  int seen = 0;
  bool finished = formats::for_each_line("a\nb\nc\n", [&](std::string_view) { return ++seen < 2; });
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, 2);
}

TEST(Utf8Test, Validity) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain ASCII text that is longer than eight bytes", true},
      {"Müller Straße €uro 😀", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"abcdefgh\xFF", false},
      {"M\xFCller", false},  // Latin-1
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(io::is_valid_utf8(text), valid) << testing::PrintToString(text);
}

TEST(Utf8Test, LossyReplacesEachIllFormedPart) {
  EXPECT_EQ(io::to_utf8_lossy("M\xFCller.txt"), "M\uFFFDller.txt");
  EXPECT_EQ(io::to_utf8_lossy("a\xF0\x9F\x98" "b"), "a\uFFFD" "b");  // one truncated sequence, one U+FFFD
  EXPECT_EQ(io::to_utf8_lossy("\xC0\xAF"), "\uFFFD\uFFFD");
  EXPECT_EQ(io::to_utf8_lossy("ok ü"), "ok ü");
}

TEST(Utf8Test, Utf16NamesBecomeUtf8WithUnpairedSurrogatesReplaced) {
  const std::vector<std::tuple<std::u16string, std::string, bool>> cases = {
      {u"Lohn-3-2024.txt", "Lohn-3-2024.txt", true},
      {u"M\u00FCller\u20AC", "M\u00FCller\u20AC", true},
      {u"a\xD83D\xDE00z", "a\U0001F600z", true},   // a pair
      {u"a\xD83Dz", "a\uFFFDz", false},            // a high surrogate alone
      {u"a\xDE00\xD83D", "a\uFFFD\uFFFD", false},  // a pair in the wrong order
      {u"\xD83D", "\uFFFD", false},                // at the end
  };
  for (const auto& [name, text, valid] : cases) {
    EXPECT_EQ(io::utf16_to_utf8_lossy(name), text) << text;
    EXPECT_EQ(io::is_valid_utf16(name), valid) << text;
  }
}

TEST(Utf8Test, FileNameText) {
  EXPECT_EQ(io::file_name_text("./sub/a-1-2024.txt"), "a-1-2024.txt");
  EXPECT_EQ(io::file_name_text("./sub/\xFF-1-2024.txt"), std::nullopt);
  EXPECT_EQ(io::file_name_text("./sub/"), std::nullopt);
}

}  // namespace
}  // namespace converter
