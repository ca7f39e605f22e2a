#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "io/utf8.h"

namespace converter::io {
namespace {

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
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(text);
}

// The check skips ASCII several bytes at a time: each sequence, well-formed or not,
// is judged the same at every place in a line of ASCII, and so is a text cut in
// the middle of one. A text is well-formed exactly when replacing its ill-formed
// parts changes nothing.
TEST(Utf8Test, ValidityIsTheSameAtEveryPosition) {
  const std::vector<std::string> sequences = {"\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3",
                                              "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
                                              "\x80", "\xE2\x82"};
  for (const std::string& sequence : sequences) {
    for (size_t before = 0; before < 40; ++before) {
      for (size_t after : {size_t{0}, size_t{1}, size_t{7}, size_t{23}}) {
        std::string text = std::string(before, 'a') + sequence + std::string(after, 'b');
        bool expected = to_utf8_lossy(text) == text;
        EXPECT_EQ(is_valid_utf8(text), expected) << ::testing::PrintToString(text);
        EXPECT_EQ(is_valid_utf8(text + "\xC3\xBC" + text), expected) << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(Utf8Test, LossyReplacesEachIllFormedPart) {
  EXPECT_EQ(to_utf8_lossy("M\xFCller.txt"), "M\uFFFDller.txt");
  EXPECT_EQ(to_utf8_lossy("a\xF0\x9F\x98" "b"), "a\uFFFD" "b");  // one truncated sequence, one U+FFFD
  EXPECT_EQ(to_utf8_lossy("\xC0\xAF"), "\uFFFD\uFFFD");
  EXPECT_EQ(to_utf8_lossy("ok ü"), "ok ü");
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
    EXPECT_EQ(utf16_to_utf8_lossy(name), text) << text;
    EXPECT_EQ(is_valid_utf16(name), valid) << text;
  }
}

TEST(Utf8Test, Utf16PiecesNeverEndInsideASurrogatePair) {
  const std::u16string text = u"ab\U0001F600cd";  // a b high low c d
  struct Case {
    size_t max;
    size_t piece;
  };
  for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{4, 4}, Case{5, 5}, Case{6, 6}, Case{9, 6}}) {
    EXPECT_EQ(utf16_piece_length(text.data(), text.size(), c.max), c.piece) << "max " << c.max;
  }
  const std::u16string pair = u"\U0001F600";
  EXPECT_EQ(utf16_piece_length(pair.data(), pair.size(), 1), 1u) << "a lone high half rather than nothing";
}

}  // namespace
}  // namespace converter::io
