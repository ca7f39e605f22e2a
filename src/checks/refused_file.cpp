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

// Whether any line of `text` fits a kind's line rule.
bool holds_export_lines(std::string_view text) {
  return !for_each_line(text, [&](std::string_view line) {
    return std::none_of(formats::EXPORT_KINDS.begin(), formats::EXPORT_KINDS.end(),
                        [&](const ExportKind* kind) { return kind->line_fits(line); });
  });
}

// Lines of no kind's rule, or the kind's with their dates rewritten, may still
// be a kind's, saved again by another program (as all bytes that are no UTF-8
// were); an export protocol or notes, also in the PC's code page, hold none.
void look_for_lines_saved_again(std::string_view bytes, RefusedFile& file) {
  saved_again::Reading reading = saved_again::read(bytes, true, formats::EXPORT_KINDS);
  if (const saved_again::KindLines* lines = reading.most()) {
    file.saved_again = lines->kind;
    file.traces = reading.traces;
  }
}

// A file of bytes that are no UTF-8 is an export another program saved again
// where its lines have a kind's shape in any form (the PC's code page, UTF-16,
// Excel's separators).
RefusedFile read_invalid_text(const fs::path& path) {
  RefusedFile file;
  io::Buffer buffer;
  auto bytes = unless_out_of_memory(io::read_file(path, buffer));
  if (bytes) {
    file.no_text = holds_no_text(bytes->substr(0, kPrefix));
    file.holds_export_lines = !file.no_text && holds_export_lines(*bytes);
    if (!file.no_text) look_for_lines_saved_again(*bytes, file);
  }
  return file;
}

RefusedFile read_invalid_line(const fs::path& path, const ExportKind& kind) {
  RefusedFile file;
  io::Buffer buffer;
  auto text = unless_out_of_memory(io::read_text_file(path, buffer));
  if (!text) return file;  // gone or changed since: the refusal stands as it is
  size_t number = 0;
  for_each_line(*text, [&](std::string_view line) {
    ++number;
    if (kind.line_fits(line)) return true;
    file.line_number = number;
    file.dates_in_other_form = formats::fits_with_dates_rewritten(kind, line);
    return false;
  });
  file.no_text = holds_no_text(text->substr(0, kPrefix));
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (file.line_number == 1 && text->starts_with(kByteOrderMark)) {
    std::string_view rest = text->substr(kByteOrderMark.size());
    std::string_view first = rest.substr(0, rest.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    file.byte_order_mark = kind.line_fits(first);
  }
  file.holds_export_lines = !file.no_text && (file.byte_order_mark || holds_export_lines(*text));
  if (!file.no_text && (!file.holds_export_lines || file.dates_in_other_form)) look_for_lines_saved_again(*text, file);
  // Lines of this kind, under a name of this kind, in the export's own form
  // but for one-digit days: nothing shows another program (a two-digit year
  // would), so this is the kind's export refused at a line, whether a line or
  // all were changed, and not a file that a name of no kind kept from the run.
  if (file.saved_again == &kind && file.traces.export_form()) {
    file.holds_export_lines = true;
    file.saved_again = nullptr;
    file.traces = {};
  }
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
