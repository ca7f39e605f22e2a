#include "io/io_error.h"

#include "io/windows_errors.h"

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
  namespace e = windows_error;
  switch (code) {
    case e::kFileNotFound:
    case e::kPathNotFound:
      return "NotFound";
    case e::kAccessDenied: return "PermissionDenied";
    case e::kSharingViolation:  // another program holds the file open
    case e::kLockViolation:
    case e::kBusy:
      return "ResourceBusy";
    case e::kHandleDiskFull:
    case e::kDiskFull:
      return "StorageFull";
    case e::kFileExists:
    case e::kAlreadyExists:
      return "AlreadyExists";
    case e::kNotEnoughMemory:
    case e::kOutOfMemory:
      return "OutOfMemory";
    case e::kNotSameDevice: return "CrossesDevices";
    case e::kWriteProtect: return "ReadOnlyFilesystem";
    case e::kInvalidParameter: return "InvalidInput";
    case e::kBrokenPipe:
    case e::kNoData:
    case e::kPipeNotConnected:
      return "BrokenPipe";
    case e::kInvalidName:
    case e::kFileNameTooLong:
      return "InvalidFilename";
    case e::kDirectoryNotEmpty: return "DirectoryNotEmpty";
    case e::kDirectory: return "NotADirectory";
    case e::kDiskQuotaExceeded:
    case e::kNotEnoughQuota:
      return "QuotaExceeded";
    case e::kTooManyLinks: return "TooManyLinks";
    case e::kCantResolveFilename: return "FilesystemLoop";
    case e::kNotSupported:
    case e::kCallNotImplemented:
      return "Unsupported";
    case e::kSemaphoreTimeout:
    case e::kWaitTimeout:
    case e::kTimeout:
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

IoError IoError::from_windows(int code, std::string message) {
  IoError error = system(code, kind_of_windows_error(code), std::move(message));
  error.windows_ = true;
  return error;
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
