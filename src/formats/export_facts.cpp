#include "formats/export_facts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "io/path_text.h"
#include "util/ascii.h"

namespace converter::formats {
namespace {

std::optional<int> ascii_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The day count of "dd.mm.yyyy" at the start of a field (Lohn's second date
// may be followed by text).
std::optional<int> day_of(std::string_view field) {
  if (field.size() < 10 || field[2] != '.' || field[5] != '.') return std::nullopt;
  auto day = ascii_number(field.substr(0, 2));
  auto month = ascii_number(field.substr(3, 2));
  auto year = ascii_number(field.substr(6, 4));
  if (!day || !month || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return (*year * 12 + *month - 1) * 31 + *day - 1;
}

// The name with ".txt" as its one ending, in lower case, and no blank before it;
// empty for a name with another ending than ".txt" or ".csv" (in any case).
std::string with_plain_txt_ending(std::string_view name) {
  std::string stem(name);
  for (;;) {  // "x.txt.txt", "x.TXT", "x.csv"
    size_t dot = stem.rfind('.');
    std::string ending = dot == std::string::npos ? "" : util::lower_ascii(stem.substr(dot));
    if (ending != ".txt" && ending != ".csv") break;
    stem.erase(dot);
  }
  if (stem.size() == name.size()) {
    // A dot in the name itself (the period 03.2024 of a Fehlzeiten name) is no ending.
    size_t dot = stem.rfind('.');
    std::string ending = dot == std::string::npos ? "" : stem.substr(dot);
    bool other_ending = ending.size() >= 2 && ending.size() <= 5 &&
                        std::all_of(ending.begin() + 1, ending.end(), [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                        });
    if (other_ending) return "";
  }
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  return stem.empty() ? "" : stem + ".txt";
}

}  // namespace

LineRecord line_record(const ExportKind& kind, std::string_view line) {
  // Where each field up to the last one asked for begins (and the one after
  // it, where it ends).
  constexpr int kMostFields = 10;
  const int fields = std::min(kMostFields, std::max({kind.record_fields + 1, kind.first_date_field, kind.second_date_field,
                                                     kind.amount_field + 1, kind.person_field + 1, kind.name_field + 1}));
  size_t starts[kMostFields + 2];  // only those found are read: no zeroing, a line at a time
  starts[1] = 0;
  int found = 1;
  // Eight bytes at a time: the fields asked for are short, and a call a field
  // (memchr) costs more than the search. A byte is '^' where its bit is set.
  size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; found < fields && line.size() - at >= 8; at += 8) {
      uint64_t word;
      std::memcpy(&word, line.data() + at, 8);
      constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
      uint64_t x = word ^ 0x5E5E5E5E5E5E5E5Eull;  // '^' becomes 0
      uint64_t carets = ~(((x & kLow7) + kLow7) | x | kLow7);
      for (; carets != 0 && found < fields; carets &= carets - 1) {
        starts[++found] = at + static_cast<size_t>(std::countr_zero(carets) / 8) + 1;
      }
    }
  }
  for (; found < fields && at < line.size(); ++at) {
    if (line[at] == '^') starts[++found] = at + 1;
  }
  auto rest_from = [&](int number) -> std::string_view {  // the field and all after it
    if (number < 1 || number > found) return {};
    return line.substr(starts[number]);
  };
  auto field = [&](int number) -> std::string_view {  // the field alone
    if (number < 1 || number > found) return {};
    size_t end = number < found ? starts[number + 1] - 1 : line.size();
    return line.substr(starts[number], end - starts[number]);
  };
  LineRecord record;
  record.key = kind.record_fields + 1 <= found ? line.substr(0, starts[kind.record_fields + 1] - 1) : line;
  auto first = day_of(rest_from(kind.first_date_field));
  auto second = day_of(rest_from(kind.second_date_field));
  if (first && second) record.days = DaySpan{std::min(*first, *second), std::max(*first, *second)};
  record.amount = field(kind.amount_field);
  record.person = field(kind.person_field);
  record.name = field(kind.name_field);
  return record;
}

void undated_key(const ExportKind& kind, std::string_view key, std::string& undated) {
  // One pass over the key's bytes into a buffer of its size: this runs for
  // every line of every export taken, where a search and an append a field
  // cost more than the key.
  undated.resize(key.size());
  size_t out = 0, start = 0;
  bool first = true;
  for (int number = 1;; ++number) {
    size_t end = start;
    while (end < key.size() && key[end] != '^') ++end;
    if (number != kind.first_date_field && number != kind.second_date_field) {
      if (!first) undated[out++] = '^';
      first = false;
      std::memcpy(undated.data() + out, key.data() + start, end - start);
      out += end - start;
    }
    if (end == key.size()) break;
    start = end + 1;
  }
  undated.resize(out);
}

SignedAmount signed_amount(std::string_view amount) {
  if (amount.starts_with('-')) return {amount.substr(1), true, 0};
  if (amount.ends_with('-')) return {amount.substr(0, amount.size() - 1), true, amount.size() - 1};
  return {amount, false};
}

std::optional<DaySpan> day_span(const ExportKind& kind, std::string_view line) { return line_record(kind, line).days; }

std::string_view record_key(const ExportKind& kind, std::string_view line) { return line_record(kind, line).key; }

std::optional<MonthIndex> month_of_period(std::string_view period) {
  size_t split = period.find_first_of("-.");
  if (split == std::string_view::npos) return std::nullopt;
  auto month = ascii_number(period.substr(0, split));
  auto year = ascii_number(period.substr(split + 1));
  if (!month || !year || *month < 1 || *month > 12) return std::nullopt;
  return *year * 12 + *month - 1;
}

std::string month_text(MonthIndex month) { return fmt::format("{:02}.{}", month % 12 + 1, month / 12); }

std::string name_to_give(const ExportKind& kind, std::string_view name) {
  std::string plain = with_plain_txt_ending(name);
  if (plain.empty()) return "";
  if (kind.name_fits(plain)) return plain;
  std::string mended = kind.near_miss ? kind.near_miss(plain) : "";
  return !mended.empty() && kind.name_fits(mended) ? mended : "";
}

std::string example_name_to_give(const ExportKind& kind, const std::function<bool(std::string_view)>& taken,
                                 const std::function<bool(std::string_view)>& client_of_run) {
  auto of_run = [&](const std::string& name) {
    auto header = kind.header_of_name ? kind.header_of_name(io::path_from_utf8(name)) : std::nullopt;
    return header && !header->mandantennummer.empty() && client_of_run(header->mandantennummer);
  };
  std::string example(kind.example_name);
  if (of_run(example)) return "";  // each name made of it keeps its client
  if (!taken(example)) return example;
  // Where a mark may go: before the ending first, then before each separator.
  const size_t ending = example.rfind('.');
  std::vector<size_t> places = {ending};
  for (size_t at = 0; at < ending; ++at) {
    if (example[at] == '-' || example[at] == '_' || example[at] == '.') places.push_back(at);
  }
  for (int number = 2; number < 100; ++number) {
    for (size_t at : places) {
      std::string name = example.substr(0, at) + fmt::format("_{}", number) + example.substr(at);
      if (kind.name_fits(name) && !taken(name) && !of_run(name)) return name;
    }
  }
  return example;  // a hundred files of its forms: an example all the same
}

}  // namespace converter::formats
