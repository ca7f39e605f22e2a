// libFuzzer target for the file-name rules of both formats. Properties of an
// accepted name: the period and client number stand where the rule says, in the
// shape it says; any name, valid text or not, is judged without a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "io/utf8.h"

namespace {

using namespace converter::formats;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return -1;
  std::string path = "./dir/" + name;
  bool text = converter::io::is_valid_utf8(name);

  static const re2::RE2 lohn_period(R"((?:[1-9]|1[0-2])-\p{Nd}{4})");
  auto period = css_egecko_lohn::abrechnungszeitraum_from_file_name(path);
  if (period) {
    if (!text) fail("Lohn rule accepted a name that is not valid text");
    if (!re2::RE2::FullMatch(*period, lohn_period)) fail("Lohn period has the wrong shape");
    if (!name.ends_with("-" + *period + ".txt")) fail("Lohn period does not end the name");
  } else if (period.error().kind() != FormatError::Kind::AbrechnungszeitraumNotFound) {
    fail("Lohn rule gave an unexpected error");
  }

  static const re2::RE2 fehl_period(R"((?:0[1-9]|1[0-2])\.\p{Nd}{4})");
  static const re2::RE2 client(R"(\p{Nd}+)");
  auto header = css_egecko_fehlzeiten::header_from_file_name(path);
  if (header) {
    if (!text) fail("Fehlzeiten rule accepted a name that is not valid text");
    if (!re2::RE2::FullMatch(header->abrechnungszeitraum, fehl_period)) fail("Fehlzeiten period has the wrong shape");
    if (!re2::RE2::FullMatch(header->mandantennummer, client)) fail("client number is not all digits");
    if (!name.starts_with(header->mandantennummer + "_")) fail("client number does not start the name");
    size_t at = name.find("_" + header->abrechnungszeitraum + "_");
    size_t needed = header->abrechnungszeitraum.size() + 2 + 1 + 4;  // _period_, a character, .txt
    if (at == std::string::npos || !name.ends_with(".txt") || name.size() < at + needed) {
      fail("Fehlzeiten period is not followed by more text and .txt");
    }
  } else if (header.error().kind() != FormatError::Kind::AbrechnungszeitraumNotFound &&
             header.error().kind() != FormatError::Kind::MandantennummerNotFound) {
    fail("Fehlzeiten rule gave an unexpected error");
  }
  return 0;
}
