// The columns a console gives text: wide characters two, marks none, and a
// letter never parted from its mark.
#include "util/columns.h"

#include <gtest/gtest.h>

namespace converter::util {
namespace {

TEST(ColumnsTest, EachCharacterTakesTheColumnsAConsoleGivesIt) {
  struct Case {
    const char* what;
    char32_t code_point;
    int columns;
  };
  const Case cases[] = {
      {"a letter", U'a', 1},
      {"an umlaut", U'ä', 1},
      {"a combining diaeresis", 0x0308, 0},
      {"a combining mark of another script", 0x0E31, 0},
      {"an enclosing mark", 0x20DD, 0},
      {"a zero-width space", 0x200B, 0},
      {"the soft hyphen, which consoles show", 0x00AD, 1},
      {"a CJK ideograph", U'中', 2},
      {"an ideograph of plane 2", 0x20000, 2},
      {"a Hangul syllable", U'가', 2},
      {"a Hangul vowel that joins the syllable before", 0x1161, 0},
      {"a full-width letter", U'Ａ', 2},
      {"a half-width katakana", U'ｱ', 1},
      {"an emoji", 0x1F600, 2},
      {"the ideographic space", 0x3000, 2},
      {"a box-drawing line (ambiguous: narrow)", 0x2500, 1},
      {"a line feed", U'\n', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(code_point_columns(c.code_point), c.columns) << c.what;
}

TEST(ColumnsTest, TextTakesTheSumOfItsCharacters) {
  EXPECT_EQ(columns("Lohnexport-3-2024.txt"), 21u);
  EXPECT_EQ(columns("März"), 4u);
  EXPECT_EQ(columns("Ma\xCC\x88rz"), 4u) << "a decomposed umlaut";
  EXPECT_EQ(columns("給与明細-3-2024.txt"), 8u + 11u);
  EXPECT_EQ(columns("a\xFF" "b"), 3u) << "a byte of no character, shown as U+FFFD";
  EXPECT_EQ(columns("\xE4\xB8"), 2u) << "a character cut short: each byte one";
}

TEST(ColumnsTest, AStartOfSomeColumnsNeverPartsALetterFromItsMark) {
  struct Case {
    const char* text;
    size_t room;
    size_t bytes;
  };
  const Case cases[] = {
      {"abc", 2, 2},
      {"abc", 5, 3},
      {"Ma\xCC\x88rz", 2, 4},       // "Mä" with its mark
      {"Ma\xCC\x88rz", 1, 1},       // "M": the a goes with its mark
      {"給与", 3, 3},                // one ideograph; the second would take columns 3 and 4
      {"給与", 4, 6},
      {"\xCC\x88" "a", 0, 2},       // a mark without a letter before it takes no column
      {"a\xCC\x88\xCC\x81" "b", 1, 5},  // a letter with two marks
  };
  for (const Case& c : cases) EXPECT_EQ(prefix_of_columns(c.text, c.room), c.bytes) << c.text << " in " << c.room;
}

}  // namespace
}  // namespace converter::util
