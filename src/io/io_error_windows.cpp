// Operating-system errors on Windows: GetLastError() and FormatMessageW's text.
#include <windows.h>

#include <iterator>

#include <fmt/format.h>

#include "io/io_error.h"
#include "io/utf8.h"
#include "io/windows_errors.h"

namespace converter::io {

// The table of named codes is winerror.h's.
namespace e = windows_error;
static_assert(e::kFileNotFound == ERROR_FILE_NOT_FOUND && e::kPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(e::kAccessDenied == ERROR_ACCESS_DENIED && e::kNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY);
static_assert(e::kOutOfMemory == ERROR_OUTOFMEMORY && e::kNotSameDevice == ERROR_NOT_SAME_DEVICE);
static_assert(e::kWriteProtect == ERROR_WRITE_PROTECT && e::kSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(e::kLockViolation == ERROR_LOCK_VIOLATION && e::kHandleDiskFull == ERROR_HANDLE_DISK_FULL);
static_assert(e::kNotSupported == ERROR_NOT_SUPPORTED && e::kUnexpectedNetworkError == ERROR_UNEXP_NET_ERR);
static_assert(e::kNetworkNameDeleted == ERROR_NETNAME_DELETED && e::kFileExists == ERROR_FILE_EXISTS);
static_assert(e::kInvalidParameter == ERROR_INVALID_PARAMETER && e::kBrokenPipe == ERROR_BROKEN_PIPE);
static_assert(e::kDiskFull == ERROR_DISK_FULL && e::kCallNotImplemented == ERROR_CALL_NOT_IMPLEMENTED);
static_assert(e::kSemaphoreTimeout == ERROR_SEM_TIMEOUT && e::kInvalidName == ERROR_INVALID_NAME);
static_assert(e::kDirectoryNotEmpty == ERROR_DIR_NOT_EMPTY && e::kBusy == ERROR_BUSY);
static_assert(e::kAlreadyExists == ERROR_ALREADY_EXISTS && e::kFileNameTooLong == ERROR_FILENAME_EXCED_RANGE);
static_assert(e::kNoData == ERROR_NO_DATA && e::kPipeNotConnected == ERROR_PIPE_NOT_CONNECTED);
static_assert(e::kWaitTimeout == WAIT_TIMEOUT && e::kDirectory == ERROR_DIRECTORY);
static_assert(e::kTooManyLinks == ERROR_TOO_MANY_LINKS);
static_assert(e::kTimeout == ERROR_TIMEOUT && e::kNotEnoughQuota == ERROR_NOT_ENOUGH_QUOTA);
static_assert(e::kCantResolveFilename == ERROR_CANT_RESOLVE_FILENAME);
// mingw-w64's winerror.h lacks the newer codes; the Windows SDK (MSVC) has them.
#ifdef ERROR_DISK_QUOTA_EXCEEDED
static_assert(e::kDiskQuotaExceeded == ERROR_DISK_QUOTA_EXCEEDED);
#endif
#ifdef ERROR_CLOUD_FILE_PROVIDER_NOT_RUNNING
static_assert(e::kCloudFileProviderNotRunning == ERROR_CLOUD_FILE_PROVIDER_NOT_RUNNING);
static_assert(e::kCloudFileNetworkUnavailable == ERROR_CLOUD_FILE_NETWORK_UNAVAILABLE);
static_assert(e::kCloudFileProviderTerminated == ERROR_CLOUD_FILE_PROVIDER_TERMINATED);
static_assert(e::is_cloud_file_error(ERROR_CLOUD_FILE_SYNC_ROOT_METADATA_CORRUPT) &&
              e::is_cloud_file_error(ERROR_CLOUD_FILE_IN_USE) && !e::is_cloud_file_error(ERROR_NOT_A_CLOUD_FILE));
#endif

IoError IoError::from_os(int code) {
  wchar_t text[2048];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  std::string message =
      length == 0 ? fmt::format("OS Error {} (FormatMessageW() returned error {})", code, ::GetLastError())
                  : utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
  return from_windows(code, std::move(message));
}

IoError IoError::last_os_error() { return from_os(static_cast<int>(::GetLastError())); }

IoError IoError::from_error_code(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return from_os(ec.value());
  return from_errno(ec.value());
}

}  // namespace converter::io
