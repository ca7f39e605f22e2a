// Lines of an export that another program saved again. A clerk opens an export
// in Excel or the Windows editor and saves it (Ctrl+S): the file is then one the
// program does not read, but its lines still hold the export's figures. This
// tells such a file from notes and protocols by its lines alone, in every form
// such a program saves an export in:
//   - the text in UTF-8 (with a byte-order mark or without), UTF-16 (either byte
//     order, with a mark or without) or Windows-1252 (the PC's code page);
//   - lines ended by CR LF, LF or CR alone;
//   - fields split at ^, a tab, ; or , (Excel's separators), a field in double
//     quotes as Excel writes one holding the separator or a quote ("a;b",
//     "sagt ""ja""").
// A line is of a kind's shape (has_shape) when it has the kind's field count
// (split at one of Excel's separators, also one fewer: Excel leaves out a last
// column that is empty in every line, as a month's absences often have it), its first
// field begins with a digit and its date fields begin with a date (d.m.yyyy, the
// day and the month of one digit or two), or are one with a year of two digits
// (d.m.yy, formats/date_forms.h: the year 20yy). Nothing else of the
// kind's line rule is asked: Excel drops the leading zeros of numbers (51234 for
// 051234) and the decimals of amounts (2800 for 2800,00), so lines are compared
// in a normal form (normal_hash) that a line of the export's own form and the
// same line saved again by Excel share.
//
// Everything works on bytes as given, which may be a file's start only (`whole`
// false): a last line that may have been cut is left out, and so is a
// character cut at the end. Nothing here reads a file or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/converter.h"

namespace converter::checks::saved_again {

enum class Encoding : uint8_t { Utf8, Utf16LittleEndian, Utf16BigEndian, Windows1252 };

// What the program that saved the bytes left in them.
struct Traces {
  Encoding encoding = Encoding::Utf8;
  bool byte_order_mark = false;  // the encoding's mark at the start
  bool cr_alone = false;         // a line ended by CR alone
  char separator = '^';          // that most lines of a kind's shape are split at
  bool quoted = false;           // a field of such a line stands in quotes
  // The first line of a kind's shape (counted from 1) with a date of its date
  // fields whose year has two digits (TT.MM.JJ); 0 for none.
  size_t short_year_line = 0;
  // Whether the bytes are in the form the payroll program writes an export in
  // (UTF-8 without a mark, fields split at ^, no CR alone, years of four
  // digits): a file of that form was not saved again, whatever else is wrong
  // with it.
  bool export_form() const {
    return encoding == Encoding::Utf8 && !byte_order_mark && !cr_alone && separator == '^' && !quoted &&
           short_year_line == 0;
  }
  bool operator==(const Traces&) const = default;
};

// Who saved them, where the traces say so: Excel where the fields are split at
// one of its separators (a tab, ; or ,); the Windows editor where UTF-16 with a
// mark holds ^ lines (its "Unicode"); else nobody known.
enum class Program : uint8_t { Unknown, Excel, Editor };
Program saved_by(const Traces& traces);

// --- The building blocks -------------------------------------------------

// `bytes` as UTF-8 text: `text` points into `bytes` where they are UTF-8 already
// (a mark left out), else into `storage`. The encoding: the mark's where there is
// one; UTF-16 where zero bytes stand at every other place (in ASCII text, the
// high bytes); UTF-8 where the bytes are that; else Windows-1252. Every byte
// sequence decodes: what is no character of the encoding becomes U+FFFD.
struct Decoded {
  std::string storage;
  std::string_view text;
  Encoding encoding = Encoding::Utf8;
  bool byte_order_mark = false;
};
Decoded decode(std::string_view bytes, bool whole);

// Calls fn(line) for each line of `text`, each ended by CR LF, LF or CR alone
// (removed); the text after the last line end is a line only if `whole`. Sets
// cr_alone where a line ended by CR alone. Stops where fn returns false.
template <class Fn>
void for_each_line(std::string_view text, bool whole, bool& cr_alone, Fn&& fn) {
  size_t start = 0;
  for (size_t at = text.find_first_of("\r\n"); at != std::string_view::npos; at = text.find_first_of("\r\n", start)) {
    size_t next = at + 1;
    if (text[at] == '\r') {
      if (next < text.size() && text[next] == '\n') {
        ++next;
      } else if (next < text.size() || whole) {  // a CR at the end of a start may be half a CR LF
        cr_alone = true;
      }
    }
    if (!fn(text.substr(start, at - start))) return;
    start = next;
  }
  if (whole && start < text.size()) fn(text.substr(start));
}

// The fields of one line split at `separator` (^, a tab, ; or ,) into `fields`
// (cleared first). At ^ the fields stand as they are, as in an export; at the
// others a field that begins with a double quote is read as Excel writes it:
// up to the next quote that is not doubled, "" being one quote, and what
// follows the closing quote up to the separator kept as it stands. Returns
// whether a field stood in quotes.
bool split_fields(std::string_view line, char separator, std::vector<std::string>& fields);

// Whether fields split at `separator` have `kind`'s shape (see above).
bool has_shape(const formats::ExportKind& kind, const std::vector<std::string>& fields, char separator);

// The hash of the fields' normal form: each field without blanks around it; a
// date as dd.mm.yyyy (and what follows it in its field; a year of two digits
// as 20yy); a number in German
// notation (-1.234,50) without a plus sign, thousands' dots, leading zeros or
// trailing zeros of its decimals (a negative zero as 0); empty fields at the end
// left out. A line of the export's own form and the same line saved by Excel
// have the same hash.
uint64_t normal_hash(const std::vector<std::string>& fields);
// normal_hash of a line of the export's own form (fields split at ^).
uint64_t normal_hash(std::string_view export_line);

// --- The judgement -------------------------------------------------------

// The lines of one kind's shape in the bytes.
struct KindLines {
  const formats::ExportKind* kind = nullptr;
  std::vector<uint64_t> normal;  // each such line's normal_hash, in order
  // The first line that is not empty and that the kind's own line rule refuses,
  // counted from 1 as the lines come; 0 if there is none.
  size_t first_refused = 0;
};

struct Reading {
  Traces traces;  // the separator and quotes: those of the lines of a kind's shape
  size_t other_lines = 0;        // lines not empty and of no kind's shape (text, titles)
  std::vector<KindLines> kinds;  // one for each kind asked, in that order
  // The kind with the most lines of its shape (the first of equals); null
  // where no line has a kind's shape: plainly no export.
  const KindLines* most() const;
};

// Reads `bytes` in every form above: decoded once, each line split at the first
// separator (in the order ^, tab, ;, ,) at which it has one of `kinds`' shapes.
Reading read(std::string_view bytes, bool whole, std::span<const formats::ExportKind* const> kinds);

}  // namespace converter::checks::saved_again
