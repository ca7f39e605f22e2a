// The Windows system error codes the program names, after winerror.h (checked
// against it in the Windows build, io_error_windows.cpp). Plain numbers, so that
// code built for any system can tell a Windows error by its code.
#pragma once

#include <algorithm>
#include <array>

namespace converter::io::windows_error {

inline constexpr int kFileNotFound = 2;               // ERROR_FILE_NOT_FOUND
inline constexpr int kPathNotFound = 3;               // ERROR_PATH_NOT_FOUND
inline constexpr int kAccessDenied = 5;               // ERROR_ACCESS_DENIED
inline constexpr int kNotEnoughMemory = 8;            // ERROR_NOT_ENOUGH_MEMORY
inline constexpr int kOutOfMemory = 14;               // ERROR_OUTOFMEMORY
inline constexpr int kNotSameDevice = 17;             // ERROR_NOT_SAME_DEVICE
inline constexpr int kWriteProtect = 19;              // ERROR_WRITE_PROTECT
inline constexpr int kSharingViolation = 32;          // ERROR_SHARING_VIOLATION
inline constexpr int kLockViolation = 33;             // ERROR_LOCK_VIOLATION
inline constexpr int kHandleDiskFull = 39;            // ERROR_HANDLE_DISK_FULL
inline constexpr int kNotSupported = 50;              // ERROR_NOT_SUPPORTED
inline constexpr int kUnexpectedNetworkError = 59;    // ERROR_UNEXP_NET_ERR
inline constexpr int kNetworkNameDeleted = 64;        // ERROR_NETNAME_DELETED
inline constexpr int kFileExists = 80;                // ERROR_FILE_EXISTS
inline constexpr int kInvalidParameter = 87;          // ERROR_INVALID_PARAMETER
inline constexpr int kBrokenPipe = 109;               // ERROR_BROKEN_PIPE
inline constexpr int kDiskFull = 112;                 // ERROR_DISK_FULL
inline constexpr int kCallNotImplemented = 120;       // ERROR_CALL_NOT_IMPLEMENTED
inline constexpr int kSemaphoreTimeout = 121;         // ERROR_SEM_TIMEOUT
inline constexpr int kInvalidName = 123;              // ERROR_INVALID_NAME
inline constexpr int kDirectoryNotEmpty = 145;        // ERROR_DIR_NOT_EMPTY
inline constexpr int kBusy = 170;                     // ERROR_BUSY
inline constexpr int kAlreadyExists = 183;            // ERROR_ALREADY_EXISTS
inline constexpr int kFileNameTooLong = 206;          // ERROR_FILENAME_EXCED_RANGE
inline constexpr int kNoData = 232;                   // ERROR_NO_DATA: the pipe is being closed
inline constexpr int kPipeNotConnected = 233;         // ERROR_PIPE_NOT_CONNECTED: the reader is gone
inline constexpr int kWaitTimeout = 258;              // WAIT_TIMEOUT
inline constexpr int kDirectory = 267;                // ERROR_DIRECTORY: not a folder
inline constexpr int kCloudFileProviderNotRunning = 362;  // ERROR_CLOUD_FILE_PROVIDER_NOT_RUNNING
inline constexpr int kCloudFileNetworkUnavailable = 388;  // ERROR_CLOUD_FILE_NETWORK_UNAVAILABLE
inline constexpr int kCloudFileProviderTerminated = 404;  // ERROR_CLOUD_FILE_PROVIDER_TERMINATED
inline constexpr int kTooManyLinks = 1142;            // ERROR_TOO_MANY_LINKS
inline constexpr int kDiskQuotaExceeded = 1295;       // ERROR_DISK_QUOTA_EXCEEDED
inline constexpr int kTimeout = 1460;                 // ERROR_TIMEOUT
inline constexpr int kNotEnoughQuota = 1816;          // ERROR_NOT_ENOUGH_QUOTA
inline constexpr int kCantResolveFilename = 1921;     // ERROR_CANT_RESOLVE_FILENAME

// Every ERROR_CLOUD_FILE_* code of winerror.h: 358 and 362 to 434, less
// ERROR_NOT_A_CLOUD_FILE (376) and the codes between that are not of cloud files.
inline constexpr std::array<int, 31> kCloudFileErrors = {
    358, 362, 363, 364, 365, 366, 374, 375, 377, 378, 379, 380, 381, 382, 383, 386,
    387, 388, 389, 390, 391, 392, 393, 394, 395, 396, 397, 398, 404, 426, 434};

constexpr bool is_cloud_file_error(int code) {
  return std::find(kCloudFileErrors.begin(), kCloudFileErrors.end(), code) != kCloudFileErrors.end();
}

}  // namespace converter::io::windows_error
