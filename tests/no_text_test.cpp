// Text in the forms programs save it, and bytes that are none.
#include "checks/no_text.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace converter::checks {
namespace {

std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}
std::string utf16be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

TEST(NoTextTest, ZerosAndOtherBytesAreNoTextProtocolsInAnyFormAre) {
  const std::string wage = "048274^1001^01.03.2024^2000^31.03.2024^M\xc3\xbcller^Gehalt^2.950,00^EUR\r\n";
  std::string random(4096, '\0');
  std::mt19937 bytes(51);
  for (char& c : random) c = static_cast<char>(bytes());
  struct Case {
    const char* what;
    std::string bytes;
    bool no_text;
  };
  const Case cases[] = {
      {"zeros where a copy broke off", std::string(4096, '\0'), true},
      {"an export's start, then zeros", wage + std::string(4096, '\0'), true},
      {"another file's bytes", random, true},
      {"a one-byte file of a control character", "\x01", true},
      {"an export", wage + wage, false},
      {"a protocol in the PC's code page", "Export beendet: 3 S\xe4tze\r\nMandant 048274\r\n", false},
      {"text with a DOS end-of-file mark", wage + "\x1a", false},
      {"UTF-16 with its byte-order mark", "\xFF\xFE" + utf16le(wage), false},
      {"UTF-16 big-endian with its byte-order mark", "\xFE\xFF" + utf16be(wage), false},
      {"UTF-16 without a byte-order mark", utf16le("Export beendet\r\n"), false},
      {"UTF-16 of zeros", "\xFF\xFE" + std::string(200, '\0'), true},
      {"an empty file", "", false},
      {"a line end alone", "\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_no_text(c.bytes), c.no_text) << c.what;
}

}  // namespace
}  // namespace converter::checks
