// Dates in the forms another program writes them when it saves an export
// again: Excel, LibreOffice or an editor's macro turn the export's own
// "01.03.2024" into "01.03.24" (TT.MM.JJ) or "1.3.2024". A line of a kind's
// shape with such dates is no line the kind takes, but it is an export's line
// saved again, not a line of notes. Nothing here decodes or splits a file:
// callers hand in one line of UTF-8 text with its fields separated by carets
// (a module that reads other separators or encodings first makes it so).
#pragma once

#include <optional>
#include <string_view>

#include "formats/converter.h"

namespace converter::formats {

// The day a date field names in another form than the export's own
// dd.mm.yyyy: day and month of one or two ASCII digits, a year of two or four,
// separated by dots, the field holding nothing else ("01.03.24", "1.3.24",
// "1.3.2024"). A year of two digits is 20yy: it is the export's own year cut
// short, and an export's dates are of its payroll months (a window such as
// Excel's 1930-2029 would put a 2030 export's lines in 1930, where no summary
// has them). The day as DaySpan counts it (export_facts.h). None for anything
// else, and for a date in the export's own form: that one is no other form.
std::optional<int> date_in_other_form(std::string_view field);

// Whether `line` fits `kind`'s line rule once each of its date fields
// (ExportKind::first_date_field, second_date_field) that holds a date in
// another form is written dd.mm.yyyy, and at least one did: the line of an
// export of `kind` that another program saved again.
bool fits_with_dates_rewritten(const ExportKind& kind, std::string_view line);

}  // namespace converter::formats
