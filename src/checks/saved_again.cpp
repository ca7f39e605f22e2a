#include "checks/saved_again.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "formats/date_forms.h"
#include "io/utf8.h"
#include "util/bytes_hash.h"

namespace converter::checks::saved_again {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr char kSeparators[] = {'^', '\t', ';', ','};

// UTF-16 bytes as UTF-8 (io/utf8.h's lossy conversion: an unpaired half as
// U+FFFD); a last unit's half, and with a start only a pair's first half, cut off.
std::string from_utf16(std::string_view bytes, bool little_endian, bool whole) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    auto lo = static_cast<unsigned char>(bytes[2 * i + (little_endian ? 0 : 1)]);
    auto hi = static_cast<unsigned char>(bytes[2 * i + (little_endian ? 1 : 0)]);
    units[i] = static_cast<char16_t>(hi << 8 | lo);
  }
  if (!whole && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  return io::utf16_to_utf8_lossy(units);
}

// Windows-1252's characters at 0x80..0x9F; the five it leaves free are the
// C1 controls of the same number, as Windows itself decodes them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string from_windows1252(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    units += byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte);
  }
  return io::utf16_to_utf8_lossy(units);
}

// UTF-16 without a mark: in text of Latin letters every other byte is zero.
std::optional<bool> utf16_little_endian(std::string_view bytes) {
  size_t pairs = std::min<size_t>(bytes.size(), 4096) / 2;
  if (pairs < 2) return std::nullopt;
  size_t even = 0, odd = 0;
  for (size_t i = 0; i < pairs; ++i) {
    even += bytes[2 * i] == '\0';
    odd += bytes[2 * i + 1] == '\0';
  }
  if (2 * odd >= pairs && 8 * even <= odd) return true;
  if (2 * even >= pairs && 8 * odd <= even) return false;
  return std::nullopt;
}

// The bytes less a UTF-8 character cut at their end (at most three bytes of it).
std::string_view without_cut_character(std::string_view bytes) {
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? bytes.substr(0, bytes.size() - back) : bytes;
  }
  return bytes;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// (Loops of their own: find_first_not_of asks memchr for every byte, and this
// runs for every field of every line of the exports taken.)
std::string_view trimmed(std::string_view field) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!field.empty() && blank(field.front())) field.remove_prefix(1);
  while (!field.empty() && blank(field.back())) field.remove_suffix(1);
  return field;
}

// A date at the start of `field`: d.m.yyyy, not followed by another digit, or
// a field that is a date of another form alone (formats::date_in_other_form:
// d.m.yy, the year 20yy). Its day, month and year, the bytes it takes, and
// whether its year had two digits.
struct Date {
  int day, month, year;
  size_t length;
  bool short_year;
};
std::optional<Date> date_at_start(std::string_view field) {
  auto digits = [&](size_t at, size_t least, size_t most) {
    size_t end = at;
    while (end < field.size() && end - at < most && is_digit(field[end])) ++end;
    return end - at >= least ? end - at : 0;
  };
  auto value = [&](size_t at, size_t count) {
    int number = 0;
    for (size_t i = at; i < at + count; ++i) number = number * 10 + (field[i] - '0');
    return number;
  };
  size_t day = digits(0, 1, 2);
  if (day == 0 || day >= field.size() || field[day] != '.') return std::nullopt;
  size_t month = digits(day + 1, 1, 2);
  size_t at = day + 1 + month;
  if (month == 0 || at >= field.size() || field[at] != '.') return std::nullopt;
  size_t year = digits(at + 1, 4, 4);
  size_t end = at + 1 + year;
  if (year != 0 && !(end < field.size() && is_digit(field[end]))) {
    return Date{value(0, day), value(day + 1, month), value(at + 1, 4), end, false};
  }
  // Only a field that began as a date gets here: the export's lines never do.
  if (auto count = formats::date_in_other_form(field)) {
    return Date{*count % 31 + 1, *count / 31 % 12 + 1, *count / (31 * 12), field.size(), true};
  }
  return std::nullopt;
}

// The bytes of a line's normal form, on the stack for a line of usual length,
// hashed at the end: this runs for every line of every export taken.
class Hash {
 public:
  void add(char c) { add(std::string_view(&c, 1)); }
  void add(std::string_view bytes) {
    if (!more_.empty()) {
      more_.append(bytes);
    } else if (bytes.size() <= sizeof(on_stack_) - used_) {
      std::memcpy(on_stack_ + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      more_.reserve(used_ + bytes.size());
      more_.assign(on_stack_, used_);
      more_.append(bytes);
    }
  }
  uint64_t value() const { return util::bytes_hash(more_.empty() ? std::string_view(on_stack_, used_) : more_); }

 private:
  char on_stack_[512];
  size_t used_ = 0;
  std::string more_;
};

// A number in German notation (-1.234,50): its sign, its whole part (thousands'
// dots in it, one to three digits before the first), its decimals.
struct Number {
  bool negative = false;
  std::string_view whole, decimals;
};
std::optional<Number> number_in(std::string_view field) {
  Number number;
  if (!field.empty() && (field[0] == '-' || field[0] == '+')) {
    number.negative = field[0] == '-';
    field.remove_prefix(1);
  }
  size_t group = 0, at = 0;  // digits since the last dot
  bool dotted = false;
  for (; at < field.size() && field[at] != ','; ++at) {
    if (is_digit(field[at])) {
      ++group;
      continue;
    }
    if (field[at] != '.' || (dotted ? group != 3 : group == 0 || group > 3)) return std::nullopt;  // "1.23", "1234.567"
    dotted = true;
    group = 0;
  }
  if (group == 0 || (dotted && group != 3)) return std::nullopt;
  number.whole = field.substr(0, at);
  if (at < field.size()) {
    number.decimals = field.substr(at + 1);
    if (number.decimals.empty() || !std::all_of(number.decimals.begin(), number.decimals.end(), is_digit)) {
      return std::nullopt;
    }
  }
  return number;
}

// A number without a plus sign, thousands' dots, leading zeros or the trailing
// zeros of its decimals, a negative zero as 0.
void add_number(Hash& hash, Number number) {
  while (!number.decimals.empty() && number.decimals.back() == '0') number.decimals.remove_suffix(1);
  bool zero_whole = std::all_of(number.whole.begin(), number.whole.end(), [](char c) { return c == '0' || c == '.'; });
  if (number.negative && !(zero_whole && number.decimals.empty())) hash.add('-');
  if (zero_whole) {
    hash.add('0');
  } else {
    bool leading = true;
    for (char c : number.whole) {
      if (c == '.' || (leading && c == '0')) continue;
      leading = false;
      hash.add(c);
    }
  }
  if (!number.decimals.empty()) {
    hash.add(',');
    hash.add(number.decimals);
  }
}

// A number of `width` digits, with leading zeros.
void add_digits(Hash& hash, int number, int width) {
  char digits[4];
  for (int i = width - 1; i >= 0; --i, number /= 10) digits[i] = static_cast<char>('0' + number % 10);
  hash.add(std::string_view(digits, static_cast<size_t>(width)));
}

}  // namespace

Program saved_by(const Traces& traces) {
  if (traces.separator != '^') return Program::Excel;
  if (traces.byte_order_mark &&
      (traces.encoding == Encoding::Utf16LittleEndian || traces.encoding == Encoding::Utf16BigEndian)) {
    return Program::Editor;
  }
  return Program::Unknown;
}

Decoded decode(std::string_view bytes, bool whole) {
  Decoded decoded;
  auto starts = [&](std::string_view mark) { return bytes.starts_with(mark); };
  std::optional<bool> little_endian;
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    little_endian = starts("\xFF\xFE");
    decoded.byte_order_mark = true;
    bytes.remove_prefix(2);
  } else if (starts(kUtf8Mark)) {
    decoded.byte_order_mark = true;
    bytes.remove_prefix(kUtf8Mark.size());
  } else {
    little_endian = utf16_little_endian(bytes);
  }
  if (little_endian) {
    decoded.encoding = *little_endian ? Encoding::Utf16LittleEndian : Encoding::Utf16BigEndian;
    decoded.storage = from_utf16(bytes, *little_endian, whole);
    decoded.text = decoded.storage;
    return decoded;
  }
  std::string_view checked = whole ? bytes : without_cut_character(bytes);
  if (io::is_valid_utf8(checked)) {
    decoded.text = checked;
    return decoded;
  }
  if (decoded.byte_order_mark) {  // a UTF-8 mark before bytes that are no UTF-8
    decoded.storage = io::to_utf8_lossy(checked);
  } else {
    decoded.encoding = Encoding::Windows1252;
    decoded.storage = from_windows1252(bytes);
  }
  decoded.text = decoded.storage;
  return decoded;
}

bool split_fields(std::string_view line, char separator, std::vector<std::string>& fields) {
  fields.clear();
  bool quoted = false;
  size_t at = 0;
  for (;;) {
    std::string& field = fields.emplace_back();
    if (separator != '^' && at < line.size() && line[at] == '"') {
      quoted = true;
      for (++at; at < line.size(); ++at) {
        if (line[at] != '"') {
          field += line[at];
        } else if (at + 1 < line.size() && line[at + 1] == '"') {
          field += '"';
          ++at;
        } else {
          ++at;  // past the closing quote
          break;
        }
      }
    }
    size_t end = line.find(separator, at);
    field.append(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return quoted;
    at = end + 1;
  }
}

bool has_shape(const formats::ExportKind& kind, const std::vector<std::string>& fields, char separator) {
  const auto count = static_cast<int>(fields.size());
  const int last_date = std::max(kind.first_date_field, kind.second_date_field);
  bool count_fits = count == kind.field_count || (separator != '^' && count == kind.field_count - 1 && count >= last_date);
  if (!count_fits || kind.field_count == 0) return false;
  std::string_view first = trimmed(fields[0]);
  if (first.empty() || !is_digit(first[0])) return false;
  for (int date_field : {kind.first_date_field, kind.second_date_field}) {
    if (date_field < 1 || !date_at_start(trimmed(fields[static_cast<size_t>(date_field - 1)]))) return false;
  }
  return true;
}

namespace {

// Whether a date field of fields of `kind`'s shape holds a year of two digits.
bool short_year(const formats::ExportKind& kind, const std::vector<std::string>& fields) {
  for (int date_field : {kind.first_date_field, kind.second_date_field}) {
    auto date = date_at_start(trimmed(fields[static_cast<size_t>(date_field - 1)]));
    if (date && date->short_year) return true;
  }
  return false;
}

uint64_t normal_hash_of(std::span<const std::string_view> fields) {
  size_t used = fields.size();
  while (used > 0 && trimmed(fields[used - 1]).empty()) --used;
  Hash hash;
  for (size_t i = 0; i < used; ++i) {
    if (i > 0) hash.add('\x1F');
    std::string_view field = trimmed(fields[i]);
    if (auto date = date_at_start(field)) {
      add_digits(hash, date->day, 2);
      hash.add('.');
      add_digits(hash, date->month, 2);
      hash.add('.');
      add_digits(hash, date->year, 4);
      hash.add(trimmed(field.substr(date->length)));
    } else if (auto number = number_in(field)) {
      add_number(hash, *number);
    } else {
      hash.add(field);
    }
  }
  return hash.value();
}

}  // namespace

uint64_t normal_hash(const std::vector<std::string>& fields) {
  std::vector<std::string_view> views(fields.begin(), fields.end());
  return normal_hash_of(views);
}

uint64_t normal_hash(std::string_view export_line) {
  // The fields on the stack, not in a thread_local vector: this runs on the
  // checks' threads, and mingw-w64 destroys a thread_local at a thread's end out
  // of order with its storage (GCC bug 80816), which crashed the Windows build.
  constexpr size_t kOnStack = 32;
  std::array<std::string_view, kOnStack> on_stack;
  std::vector<std::string_view> more;
  size_t count = 0;
  for (size_t start = 0;;) {
    size_t caret = export_line.find('^', start);
    std::string_view field = export_line.substr(start, caret == std::string_view::npos ? caret : caret - start);
    if (count < kOnStack) {
      on_stack[count] = field;
    } else {
      if (more.empty()) more.assign(on_stack.begin(), on_stack.end());
      more.push_back(field);
    }
    ++count;
    if (caret == std::string_view::npos) break;
    start = caret + 1;
  }
  return count <= kOnStack ? normal_hash_of(std::span(on_stack.data(), count)) : normal_hash_of(more);
}

const KindLines* Reading::most() const {
  const KindLines* most = nullptr;
  for (const KindLines& kind : kinds) {
    if (!kind.normal.empty() && (!most || kind.normal.size() > most->normal.size())) most = &kind;
  }
  return most;
}

Reading read(std::string_view bytes, bool whole, std::span<const formats::ExportKind* const> kinds) {
  Reading reading;
  for (const formats::ExportKind* kind : kinds) reading.kinds.push_back({kind, {}, 0});
  Decoded decoded = decode(bytes, whole);
  reading.traces.encoding = decoded.encoding;
  reading.traces.byte_order_mark = decoded.byte_order_mark;
  std::array<size_t, std::size(kSeparators)> split_at{};  // lines of a kind's shape, by separator
  std::vector<std::string> fields;
  size_t number = 0;
  for_each_line(decoded.text, whole, reading.traces.cr_alone, [&](std::string_view line) {
    ++number;
    if (line.find_first_not_of(" \t") == std::string_view::npos) return true;
    for (KindLines& kind : reading.kinds) {
      if (kind.first_refused == 0 && !kind.kind->line_fits(line)) kind.first_refused = number;
    }
    bool shaped = false;
    for (size_t s = 0; s < std::size(kSeparators) && !shaped; ++s) {
      bool quoted = split_fields(line, kSeparators[s], fields);
      for (KindLines& kind : reading.kinds) {
        if (!has_shape(*kind.kind, fields, kSeparators[s])) continue;
        kind.normal.push_back(normal_hash(fields));
        shaped = true;
        if (reading.traces.short_year_line == 0 && short_year(*kind.kind, fields)) {
          reading.traces.short_year_line = number;
        }
      }
      if (shaped) {
        ++split_at[s];
        reading.traces.quoted |= quoted;
      }
    }
    reading.other_lines += !shaped;
    return true;
  });
  size_t most = static_cast<size_t>(std::max_element(split_at.begin(), split_at.end()) - split_at.begin());
  reading.traces.separator = kSeparators[most];
  return reading;
}

}  // namespace converter::checks::saved_again
