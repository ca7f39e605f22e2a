// What a file a kind refused holds, read again after the run: whether it is an
// export at all, and if so what went wrong with it.
#pragma once

#include <cstddef>
#include <new>

#include "checks/saved_again.h"
#include "formats/conversion_report.h"
#include "formats/converter.h"

namespace converter::checks {

struct RefusedFile {
  // Whether any line fits a kind's line rule (else it is no export at all: a
  // protocol, notes), or an invisible byte-order mark is all that makes its
  // first line invalid.
  bool holds_export_lines = true;
  bool byte_order_mark = false;
  // Whether every line is empty or blanks (an export without a record, as some
  // programs write it: a line end alone).
  bool blank = false;
  size_t line_number = 0;                              // the first line `kind` refuses, counted from 1
  const formats::ExportKind* lines_of_kind = nullptr;  // another kind whose line rule every line fits
  // Where the bytes are no UTF-8, no line fits a kind's rule, or the first line
  // `kind` refuses is its own with its dates in another form (TT.MM.JJ,
  // formats/date_forms.h): the kind whose lines another program saved here
  // again (saved_again.h), and what it left.
  const formats::ExportKind* saved_again = nullptr;
  saved_again::Traces traces;
  // Whether the file's first kPrefix bytes hold no text at all (no_text.h): a damaged export?
  bool no_text = false;
  // Whether the first line `kind` refuses is its own but for dates in another
  // form (formats/date_forms.h).
  bool dates_in_other_form = false;
};

// A file not taken is judged from its first bytes: whether lines are a kind's,
// or text at all, shows within a few hundred, and a file of gigabytes must
// cost no more.
inline constexpr size_t kPrefix = size_t{64} << 10;

// What reading a file again for the checks gave, but memory that ran out is
// thrown as std::bad_alloc, as anywhere after the run, not taken for a file that
// cannot be read.
template <class Read>
Read unless_out_of_memory(Read read) {
  if (!read && read.error().kind() == "OutOfMemory") throw std::bad_alloc();
  return read;
}

// Reads the file of `refusal` again, which `kind` refused for a line or for
// bytes that are no UTF-8; any other refusal, or a file gone or changed since,
// is taken as it stands (it holds export lines).
RefusedFile read_refused(const formats::ConversionReport::Refusal& refusal, const formats::ExportKind& kind);

}  // namespace converter::checks
