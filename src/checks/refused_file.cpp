#include "checks/refused_file.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "checks/no_text.h"
#include "formats/date_forms.h"
#include "formats/kinds.h"
#include "formats/lines.h"
#include "io/file.h"

namespace converter::checks {
namespace {

namespace fs = std::filesystem;
using formats::ExportKind;
using formats::for_each_line;

// Whether any line of `text` fits a kind's line rule, as it stands or with its
// dates in another form rewritten.
bool holds_export_lines(std::string_view text) {
  return !for_each_line(text, [&](std::string_view line) {
    return std::none_of(formats::EXPORT_KINDS.begin(), formats::EXPORT_KINDS.end(), [&](const ExportKind* kind) {
      return kind->line_fits(line) || formats::fits_with_dates_rewritten(*kind, line);
    });
  });
}

// A file of bytes that are no UTF-8 is an export another program saved in the
// PC's code page only if some line of it still fits a kind's rule; an export
// protocol or notes in that code page hold none.
RefusedFile read_invalid_text(const fs::path& path) {
  RefusedFile file;
  io::Buffer buffer;
  auto bytes = io::read_file(path, buffer);
  if (bytes) {
    file.no_text = holds_no_text(*bytes);
    file.holds_export_lines = !file.no_text && holds_export_lines(*bytes);
  }
  return file;
}

RefusedFile read_invalid_line(const fs::path& path, const ExportKind& kind) {
  RefusedFile file;
  io::Buffer buffer;
  auto text = io::read_text_file(path, buffer);
  if (!text) return file;  // gone or changed since: the refusal stands as it is
  size_t number = 0;
  for_each_line(*text, [&](std::string_view line) {
    ++number;
    if (kind.line_fits(line)) return true;
    file.line_number = number;
    file.dates_in_other_form = formats::fits_with_dates_rewritten(kind, line);
    return false;
  });
  file.no_text = holds_no_text(*text);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (file.line_number == 1 && text->starts_with(kByteOrderMark)) {
    std::string_view rest = text->substr(kByteOrderMark.size());
    std::string_view first = rest.substr(0, rest.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    file.byte_order_mark = kind.line_fits(first);
  }
  file.holds_export_lines = !file.no_text && (file.byte_order_mark || holds_export_lines(*text));
  file.blank = for_each_line(*text, [](std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
  });
  for (const ExportKind* other : formats::EXPORT_KINDS) {
    if (other == &kind) continue;
    bool all_fit = !text->empty() && for_each_line(*text, [&](std::string_view line) { return other->line_fits(line); });
    if (all_fit) file.lines_of_kind = other;
  }
  return file;
}

}  // namespace

RefusedFile read_refused(const formats::ConversionReport::Refusal& refusal, const ExportKind& kind) {
  if (refusal.walk_error) return {};
  if (refusal.kind == formats::FormatError::Kind::InvalidLine) return read_invalid_line(fs::path(refusal.path), kind);
  if (refusal.cause && refusal.cause->kind() == io::IoError::invalid_utf8().kind()) {
    return read_invalid_text(fs::path(refusal.path));
  }
  return {};
}

}  // namespace converter::checks
