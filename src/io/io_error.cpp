#include "io/io_error.h"

#include <cerrno>
#include <cstdint>

#include <fmt/format.h>


namespace converter::io {

std::string_view kind_of_errno(int code) {
  switch (code) {
    case EACCES:
    case EPERM: return "PermissionDenied";
    case ENOENT: return "NotFound";
    case EISDIR: return "IsADirectory";
    case ENOTDIR: return "NotADirectory";
    case ENOSPC: return "StorageFull";
    case EFBIG: return "FileTooLarge";
    case EROFS: return "ReadOnlyFilesystem";
    case ELOOP: return "FilesystemLoop";
    case ENAMETOOLONG: return "InvalidFilename";
    case EEXIST: return "AlreadyExists";
    case EINTR: return "Interrupted";
    case EBUSY: return "ResourceBusy";
    case EXDEV: return "CrossesDevices";
    case ENOTEMPTY: return "DirectoryNotEmpty";
#ifdef EDQUOT
    case EDQUOT: return "QuotaExceeded";
#endif
    case EINVAL: return "InvalidInput";
    case EMLINK: return "TooManyLinks";
    case ETXTBSY: return "ExecutableFileBusy";
    case ENOMEM: return "OutOfMemory";
    case EPIPE: return "BrokenPipe";
    case EAGAIN: return "WouldBlock";
    case ETIMEDOUT: return "TimedOut";
    case ENOSYS: return "Unsupported";
    case ESPIPE: return "NotSeekable";
#ifdef ESTALE
    case ESTALE: return "StaleNetworkFileHandle";
#endif
    default: return "Uncategorized";
  }
}

std::string_view kind_of_windows_error(int code) {
  switch (code) {
    case 2:     // ERROR_FILE_NOT_FOUND
    case 3:     // ERROR_PATH_NOT_FOUND
      return "NotFound";
    case 5:     // ERROR_ACCESS_DENIED
      return "PermissionDenied";
    case 32:    // ERROR_SHARING_VIOLATION: another program holds the file open
    case 33:    // ERROR_LOCK_VIOLATION
    case 170:   // ERROR_BUSY
      return "ResourceBusy";
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
      return "StorageFull";
    case 80:    // ERROR_FILE_EXISTS
    case 183:   // ERROR_ALREADY_EXISTS
      return "AlreadyExists";
    case 8:     // ERROR_NOT_ENOUGH_MEMORY
    case 14:    // ERROR_OUTOFMEMORY
      return "OutOfMemory";
    case 17: return "CrossesDevices";       // ERROR_NOT_SAME_DEVICE
    case 19: return "ReadOnlyFilesystem";   // ERROR_WRITE_PROTECT
    case 87: return "InvalidInput";         // ERROR_INVALID_PARAMETER
    case 109:   // ERROR_BROKEN_PIPE
    case 232:   // ERROR_NO_DATA: the pipe is being closed
    case 233:   // ERROR_PIPE_NOT_CONNECTED: the reader is gone
      return "BrokenPipe";
    case 123:   // ERROR_INVALID_NAME
    case 206:   // ERROR_FILENAME_EXCED_RANGE
      return "InvalidFilename";
    case 145: return "DirectoryNotEmpty";   // ERROR_DIR_NOT_EMPTY
    case 267: return "NotADirectory";       // ERROR_DIRECTORY
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
    case 1816:  // ERROR_NOT_ENOUGH_QUOTA
      return "QuotaExceeded";
    case 1142: return "TooManyLinks";       // ERROR_TOO_MANY_LINKS
    case 1921: return "FilesystemLoop";     // ERROR_CANT_RESOLVE_FILENAME
    case 50:    // ERROR_NOT_SUPPORTED
    case 120:   // ERROR_CALL_NOT_IMPLEMENTED
      return "Unsupported";
    case 121:   // ERROR_SEM_TIMEOUT
    case 258:   // WAIT_TIMEOUT
    case 1460:  // ERROR_TIMEOUT
      return "TimedOut";
    default: return "Uncategorized";
  }
}

namespace {

void trim_trailing_space(std::string& message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '\t')) {
    message.pop_back();
  }
}

}  // namespace

IoError IoError::system(int code, std::string_view kind, std::string message) {
  trim_trailing_space(message);
  return IoError(true, code, std::string(kind), std::move(message));
}

IoError IoError::from_errno(int code) {
  return system(code, kind_of_errno(code), std::generic_category().message(code));
}

IoError IoError::custom(std::string kind, std::string message) {
  return IoError(false, 0, std::move(kind), std::move(message));
}

IoError IoError::invalid_utf8() { return custom("InvalidData", "stream did not contain valid UTF-8"); }

IoError IoError::write_zero() { return custom("WriteZero", "failed to write whole buffer"); }

std::string IoError::display() const {
  if (is_os_) return fmt::format("{} (os error {})", message_, code_);
  return message_;
}

std::string IoError::debug() const {
  if (is_os_) {
    return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", code_, kind_,
                       quote_debug(message_));
  }
  return fmt::format("Error {{ kind: {}, message: {} }}", kind_, quote_debug(message_));
}

namespace {

// Decodes one UTF-8 sequence at text[i]; on a malformed byte yields the byte itself.
char32_t decode_at(std::string_view text, size_t& i) {
  auto b = static_cast<unsigned char>(text[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len <= 1 || i + len > text.size()) {
    ++i;
    return b;
  }
  char32_t cp = b & (0x7F >> len);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += len;
  return cp;
}

bool is_printable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return false;  // control characters
  if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
      (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF) {
    return false;  // invisible format characters
  }
  return true;
}

}  // namespace

std::string quote_debug(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t cp = decode_at(text, i);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (is_printable(cp)) {
      out.append(text.substr(start, i - start));
    } else {
      out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
    }
  }
  out += '"';
  return out;
}

}  // namespace converter::io
