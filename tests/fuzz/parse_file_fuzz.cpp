// libFuzzer target for parsing a whole file into groups, with both formats.
// Properties: a refused file leaves the groups exactly as they were, and is
// refused for the right reason; an accepted file adds each client's lines, in
// their order and written with CR LF, to the end of that client's group.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "formats/lines.h"
#include "io/utf8.h"

namespace {

using namespace converter::formats;
namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("parse-file-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void write(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Group contents by "client period".
template <class Converter>
std::map<std::string, std::string> snapshot(const Converter& converter) {
  std::map<std::string, std::string> out;
  for (const auto& [header, group] : converter.entry_groups()) {
    std::string& content = out[header.mandantennummer + " " + header.abrechnungszeitraum];
    size_t entries = 0;
    for (const Segment& segment : group.segments) {
      content += segment.bytes;
      entries += segment.entries;
    }
    if (entries != group.entries) fail("a group's count differs from its segments");
  }
  return out;
}

template <class Converter>
void check(std::string_view input, const std::string& name, const std::string& good, const re2::RE2& pattern,
           std::string_view period, std::string_view file_client) {
  Converter converter;
  write(scratch() / "good" / name, good);
  if (!converter.parse_file(scratch() / "good" / name)) fail("the known good file was refused");
  auto before = snapshot(converter);

  write(scratch() / name, input);
  auto result = converter.parse_file(scratch() / name);
  auto after = snapshot(converter);

  bool utf8 = converter::io::is_valid_utf8(input);
  auto expected = before;
  bool all_valid = true;
  if (utf8) {
    for_each_line(input, [&](std::string_view line) {
      if (!re2::RE2::FullMatch(line, pattern)) return all_valid = false;
      std::string_view client = file_client.empty() ? line.substr(0, line.find('^')) : file_client;
      expected[std::string(client) + " " + std::string(period)].append(line).append("\r\n");
      return true;
    });
  }
  if (result) {
    if (!utf8 || !all_valid) fail("a file with a bad line or bad text was accepted");
    if (after != expected) fail("the accepted file's lines are not where they belong");
  } else {
    if (after != before) fail("a refused file changed the groups");
    FormatError::Kind kind = result.error().kind();
    if (kind == FormatError::Kind::IoError && utf8) fail("a UTF-8 file was refused as unreadable");
    if (kind == FormatError::Kind::InvalidLine && (!utf8 || all_valid)) fail("a file was refused for a valid line");
    if (kind != FormatError::Kind::IoError && kind != FormatError::Kind::InvalidLine) fail("unexpected error kind");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const re2::RE2 lohn(css_egecko_lohn::LINE_PATTERN);
  static const re2::RE2 fehlzeiten(css_egecko_fehlzeiten::LINE_PATTERN);
  fs::create_directories(scratch() / "good");
  check<css_egecko_lohn::GeckoLohn>(input, "f-3-2024.txt",
                                    "7^^01.03.2024^^31.03.2024^^^^^^^^^^^^^\r\n", lohn, "3-2024", "");
  check<css_egecko_fehlzeiten::GeckoFehlzeiten>(input, "7_03.2024_x.txt", "1^^01.03.2024^02.03.2024^\n",
                                                fehlzeiten, "03.2024", "7");
  return 0;
}
