// Operating-system errors on Windows: GetLastError() and FormatMessageW's text.
#include <windows.h>

#include <iterator>

#include <fmt/format.h>

#include "io/io_error.h"
#include "io/utf8.h"

namespace converter::io {

IoError IoError::from_os(int code) {
  wchar_t text[2048];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  std::string message =
      length == 0 ? fmt::format("OS Error {} (FormatMessageW() returned error {})", code, ::GetLastError())
                  : utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
  return system(code, kind_of_windows_error(code), std::move(message));
}

IoError IoError::last_os_error() { return from_os(static_cast<int>(::GetLastError())); }

IoError IoError::from_error_code(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return from_os(ec.value());
  return from_errno(ec.value());
}

}  // namespace converter::io
