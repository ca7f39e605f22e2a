#include "bin/launcher/folder_argument.h"

namespace converter::launcher {
namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

size_t end_of_program_name(std::wstring_view line) {
  if (!line.empty() && line[0] == L'"') {
    size_t close = line.find(L'"', 1);
    return close == std::wstring_view::npos ? line.size() : close + 1;
  }
  size_t at = 0;
  while (at < line.size() && !is_blank(line[at])) ++at;
  return at;
}

std::wstring folder_argument(std::wstring_view line) {
  size_t at = end_of_program_name(line);
  while (at < line.size() && is_blank(line[at])) ++at;
  std::wstring_view rest = line.substr(at);
  if (!rest.empty() && rest[0] == L'"') {
    rest.remove_prefix(1);
    rest = rest.substr(0, rest.find(L'"'));
  } else {
    while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
  }
  return std::wstring(rest);
}

}  // namespace converter::launcher
