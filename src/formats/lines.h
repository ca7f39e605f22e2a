// Splitting a file's text into lines.
#pragma once

#include <cstring>
#include <string_view>

namespace converter::formats {

// Calls fn(line) for each line of text, in order, until fn returns false; returns
// false if it did. A line ends at a line feed, which is removed together with one
// carriage return right before it. A last piece without a line feed is a line as
// it stands; the empty text after a final line feed is not.
template <class Fn>
bool for_each_line(std::string_view text, Fn&& fn) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const char* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    std::string_view line;
    if (feed == nullptr) {
      line = std::string_view(p, static_cast<size_t>(end - p));
      p = end;
    } else {
      const char* stop = (feed != p && feed[-1] == '\r') ? feed - 1 : feed;
      line = std::string_view(p, static_cast<size_t>(stop - p));
      p = feed + 1;
    }
    if (!fn(line)) return false;
  }
  return true;
}

}  // namespace converter::formats
