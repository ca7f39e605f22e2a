#include "bin/launcher/request.h"

#include <vector>

#include "bin/launcher/folder_argument.h"

namespace converter::launcher {
namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The words after the program's own name, split at blanks.
std::vector<std::wstring> words_after_program(std::wstring_view line) {
  size_t at = end_of_program_name(line);
  std::vector<std::wstring> words;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !is_blank(line[end])) ++end;
    if (end > at) words.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// ASCII letters in lower case: the options are plain ASCII.
std::wstring lowered(std::wstring word) {
  for (wchar_t& c : word) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return word;
}

Request unknown(std::wstring option) {
  Request request;
  request.action = Request::Action::kUnknown;
  request.unknown = std::move(option);
  return request;
}

}  // namespace

Request request_of(std::wstring_view command_line) {
  const std::vector<std::wstring> words = words_after_program(command_line);
  Request request;
  if (words.empty()) {  // a double-click: set up for this user
    request.double_click = true;
    return request;
  }
  if (!words.front().starts_with(L'/')) {
    request.action = Request::Action::kRun;
    request.folder = folder_argument(command_line);
    return request;
  }
  bool verb_given = false;
  for (const std::wstring& word : words) {
    const std::wstring option = lowered(word);
    if ((option == L"/einrichten" || option == L"/entfernen") && !verb_given) {
      request.action = option == L"/einrichten" ? Request::Action::kSetUp : Request::Action::kRemove;
      verb_given = true;
    } else if (option == L"/alle") {
      request.all_users = true;
    } else if (option == L"/quiet") {
      request.quiet = true;
    } else {
      return unknown(word);
    }
  }
  if (!verb_given) return unknown(words.front());
  // /alle belongs to the set-up alone: a removal takes every entry it may.
  if (request.action == Request::Action::kRemove && request.all_users) return unknown(L"/alle");
  return request;
}

}  // namespace converter::launcher
