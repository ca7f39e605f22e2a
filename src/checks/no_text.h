// Whether a file's bytes are text at all: a file under an export's name that
// holds none (zeros where a copy broke off, another file's bytes) is a damaged
// export, not a protocol or notes, which are text without an export's line.
#pragma once

#include <string_view>

namespace converter::checks {

// Whether `bytes` are no text in any form a program saves text in: more than
// one byte in twenty (or, for UTF-16, one unit in twenty) a control character
// other than tab, line feed, form feed and carriage return, NUL included. UTF-16
// text, with its byte-order mark or with every other byte NUL, counts as text;
// so does text in any 8-bit code page. Empty bytes are text (an empty file).
bool holds_no_text(std::string_view bytes);

}  // namespace converter::checks
