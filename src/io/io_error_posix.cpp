// Operating-system errors on POSIX systems: errno and strerror's text.
#include <cerrno>

#include "io/io_error.h"

namespace converter::io {

IoError IoError::from_os(int code) { return from_errno(code); }

IoError IoError::last_os_error() { return from_os(errno); }

IoError IoError::from_error_code(const std::error_code& ec) { return from_os(ec.value()); }

}  // namespace converter::io
