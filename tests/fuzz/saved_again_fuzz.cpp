// libFuzzer target for reading an export another program saved again: the
// decoder, the line and field splitters and the judgement, and the console
// columns of what they give. Properties:
// - every byte sequence decodes to UTF-8, whole or as a file's start;
// - no line holds a line end, and a start of the bytes gives no more lines than the whole;
// - fields split at ^ joined by ^ give the line again; fields written back as
//   Excel writes them split again into the same fields;
// - lines of a kind's shape and the other lines are no more than the lines,
//   and the first line of two-digit years is one of them;
// - a start of a text of some columns takes no more than those columns and
//   ends where a character begins.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "checks/saved_again.h"
#include "formats/kinds.h"
#include "io/utf8.h"
#include "util/columns.h"

namespace {

using namespace converter;
using namespace converter::checks::saved_again;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

std::string as_excel_writes(const std::vector<std::string>& fields, char separator) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& field = fields[i];
    if (i > 0) out += separator;
    if (field.find(separator) == std::string::npos && field.find('"') == std::string::npos) {
      out += field;
      continue;
    }
    out += '"';
    for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

size_t line_count(std::string_view text, bool whole) {
  size_t count = 0;
  bool cr_alone = false;
  for_each_line(text, whole, cr_alone, [&](std::string_view line) {
    if (line.find_first_of("\r\n") != std::string_view::npos) fail("a line holds a line end");
    ++count;
    return true;
  });
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool whole : {true, false}) {
    Decoded decoded = decode(bytes, whole);
    if (!io::is_valid_utf8(decoded.text)) fail("decoded text is no UTF-8");
    size_t lines = line_count(decoded.text, whole);
    if (!whole && lines > line_count(decoded.text, true)) fail("a start gives more lines than the whole");

    std::vector<std::string> fields, again;
    bool cr_alone = false;
    for_each_line(decoded.text, whole, cr_alone, [&](std::string_view line) {
      split_fields(line, '^', fields);
      std::string joined;
      for (size_t i = 0; i < fields.size(); ++i) joined += (i > 0 ? "^" : "") + fields[i];
      if (joined != line) fail("fields split at ^ do not join to the line");
      for (char separator : {'\t', ';', ','}) {
        split_fields(line, separator, fields);
        split_fields(as_excel_writes(fields, separator), separator, again);
        if (again != fields) fail("fields written as Excel writes them split into other fields");
      }
      size_t room = line.size() % 80;
      size_t prefix = util::prefix_of_columns(line, room);
      if (util::columns(line.substr(0, prefix)) > room) fail("a start takes more columns than its room");
      if (prefix < line.size() && (static_cast<unsigned char>(line[prefix]) & 0xC0) == 0x80) {
        fail("a start ends inside a character");
      }
      if (util::prefix_of_columns(line, util::columns(line)) != line.size()) fail("a text does not fit its columns");
      return true;
    });

    Reading reading = read(bytes, whole, formats::EXPORT_KINDS);
    if (reading.traces.short_year_line > lines) fail("a line of two-digit years beyond the last");
    for (const KindLines& kind : reading.kinds) {
      if (kind.normal.size() + reading.other_lines > lines) fail("more lines judged than there are");
      if (kind.first_refused > lines) fail("a refused line beyond the last");
    }
  }
  return 0;
}
