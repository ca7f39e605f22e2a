// The error value of a failed file or stream operation, as the host reports it,
// with the two texts the program shows: the display text for the console report
// and the debug text for log records. The system's codes and texts come from
// io_error_posix.cpp and io_error_windows.cpp.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace converter::io {

class IoError {
 public:
  // An error reported by the operating system: errno on POSIX, the code of
  // GetLastError() on Windows, with the system's message text for it.
  static IoError from_os(int code);
  // The calling thread's last operating-system error.
  static IoError last_os_error();
  // A Windows system error code with the system's text for it: what from_os
  // gives on Windows, and what tests on other systems build as Windows errors.
  static IoError from_windows(int code, std::string message);
  // An errno value, also where the system's own codes differ (Windows' C runtime).
  static IoError from_errno(int code);
  static IoError from_error_code(const std::error_code& ec);
  // An error with a fixed message, e.g. {"InvalidData", "stream did not contain valid UTF-8"}.
  static IoError custom(std::string kind, std::string message);

  static IoError invalid_utf8();
  static IoError write_zero();

  bool is_os() const { return is_os_; }
  // An operating-system error whose code is a Windows system error code.
  bool is_windows() const { return windows_; }
  int code() const { return code_; }
  const std::string& kind() const { return kind_; }
  const std::string& message() const { return message_; }

  // "Permission denied (os error 13)" or the fixed message alone.
  std::string display() const;
  // Os { code: 13, kind: PermissionDenied, message: "Permission denied" }
  // or Error { kind: InvalidData, message: "..." }.
  std::string debug() const;

 private:
  // An operating-system error with the system's text, without its line break.
  static IoError system(int code, std::string_view kind, std::string message);
  IoError(bool is_os, int code, std::string kind, std::string message)
      : is_os_(is_os), code_(code), kind_(std::move(kind)), message_(std::move(message)) {}

  bool is_os_;
  int code_;
  std::string kind_;
  std::string message_;
  bool windows_ = false;
};

// Name of the error kind for an errno value, e.g. "PermissionDenied".
std::string_view kind_of_errno(int code);
// Name of the error kind for a Windows system error code, e.g. 5 -> "PermissionDenied".
std::string_view kind_of_windows_error(int code);

// Quotes text the way debug texts show it: in double quotes, with \" \\ \t \r \n \0
// escaped and other control characters written as \u{hex}.
std::string quote_debug(std::string_view text);

}  // namespace converter::io
