// What a file a kind refused holds, read again after the run: whether it is an
// export at all, and if so what went wrong with it.
#pragma once

#include <cstddef>

#include "formats/conversion_report.h"
#include "formats/converter.h"

namespace converter::checks {

struct RefusedFile {
  // Whether any line fits a kind's line rule, also once its dates in another
  // form are rewritten (else it is no export at all: a protocol, notes), or an
  // invisible byte-order mark is all that makes its first line invalid.
  bool holds_export_lines = true;
  bool byte_order_mark = false;
  // Whether every line is empty or blanks (an export without a record, as some
  // programs write it: a line end alone).
  bool blank = false;
  size_t line_number = 0;                              // the first line `kind` refuses, counted from 1
  const formats::ExportKind* lines_of_kind = nullptr;  // another kind whose line rule every line fits
  // Whether that line is `kind`'s with its dates in another form (TT.MM.JJ):
  // an export another program saved again.
  bool dates_in_other_form = false;
  // Whether the file holds no text at all (no_text.h): a damaged export?
  bool no_text = false;
};

// Reads the file of `refusal` again, which `kind` refused for a line or for
// bytes that are no UTF-8; any other refusal, or a file gone or changed since,
// is taken as it stands (it holds export lines).
RefusedFile read_refused(const formats::ConversionReport::Refusal& refusal, const formats::ExportKind& kind);

}  // namespace converter::checks
