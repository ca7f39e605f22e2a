// The file operations on Windows. Paths are passed to the wide-character calls
// as they are, so every name the system can list can also be opened.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/file.h"
#include "io/platform.h"

namespace converter::io {
namespace {

std::unexpected<IoError> last_os_error() { return std::unexpected(IoError::last_os_error()); }

// ReadFile and WriteFile take a 32-bit count.
constexpr size_t kMaxTransfer = 1u << 30;

// Pieces smaller than this are gathered before they are written.
constexpr size_t kGatherSize = 1u << 20;

UINT g_console_code_page = 0;

void restore_console_code_page() { ::SetConsoleOutputCP(g_console_code_page); }

}  // namespace

namespace platform {

std::expected<NativeHandle, IoError> open_for_reading(const std::filesystem::path& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  return handle;
}

std::optional<uint64_t> regular_file_size(NativeHandle handle) {
  LARGE_INTEGER size;
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

std::expected<size_t, IoError> read_some(NativeHandle handle, char* data, size_t size) {
  DWORD n = 0;
  if (!::ReadFile(handle, data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n, nullptr)) {
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writing end closed: end of data
    return last_os_error();
  }
  return n;
}

std::expected<size_t, IoError> write_some(NativeHandle handle, const char* data, size_t size) {
  DWORD n = 0;
  if (!::WriteFile(handle, data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n, nullptr)) {
    return last_os_error();
  }
  return n;
}

IoError out_of_memory() { return IoError::from_os(ERROR_NOT_ENOUGH_MEMORY); }

}  // namespace platform

NativeHandle standard_output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }
NativeHandle standard_error() { return ::GetStdHandle(STD_ERROR_HANDLE); }

void prepare_standard_streams() {
  // The records are written with WriteFile, which never translates; the C
  // runtime's streams are set to binary too, so no LF can become CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A console window shows the UTF-8 records correctly, and gets its own code page back at the end.
  DWORD mode = 0;
  if (::GetConsoleMode(standard_output(), &mode) || ::GetConsoleMode(standard_error(), &mode)) {
    g_console_code_page = ::GetConsoleOutputCP();
    if (g_console_code_page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(restore_console_code_page);
  }
}

std::expected<NativeHandle, IoError> create_or_truncate(const std::filesystem::path& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  return handle;
}

void close_handle(NativeHandle handle) { ::CloseHandle(handle); }

bool exists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::expected<void, IoError> sync_directory(const std::filesystem::path&) { return {}; }

std::expected<AtomicFile, IoError> AtomicFile::create(std::filesystem::path final_path) {
  std::filesystem::path temp_path = final_path;
  temp_path += L".tmp";
  // CREATE_NEW never opens what is there, a link included.
  auto open = [&] {
    return ::CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE handle = open();
  if (handle == INVALID_HANDLE_VALUE &&
      (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)) {
    // A leftover of an interrupted run. A directory of that name stays, and the
    // second exclusive creation fails on it.
    ::DeleteFileW(temp_path.c_str());
    handle = open();
  }
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  return AtomicFile(std::move(final_path), std::move(temp_path), handle);
}

void AtomicFile::discard() {
  if (open_) ::CloseHandle(handle_);
  open_ = false;
  if (!done_) ::DeleteFileW(temp_path_.c_str());
  done_ = true;
}

std::expected<void, IoError> AtomicFile::write(std::span<const std::string_view> pieces) {
  std::string gathered;
  auto put = [&](std::string_view data) -> std::expected<void, IoError> {
    if (auto written = write_all(handle_, data); !written) {
      discard();
      return written;
    }
    return {};
  };
  for (std::string_view piece : pieces) {
    if (gathered.size() + piece.size() > kGatherSize && !gathered.empty()) {
      if (auto put_gathered = put(gathered); !put_gathered) return put_gathered;
      gathered.clear();
    }
    if (piece.size() >= kGatherSize) {
      if (auto put_piece = put(piece); !put_piece) return put_piece;
    } else {
      gathered.append(piece);
    }
  }
  if (!gathered.empty()) return put(gathered);
  return {};
}

std::expected<void, IoError> AtomicFile::commit() {
  auto fail = [&]() -> std::expected<void, IoError> {
    IoError error = IoError::last_os_error();
    discard();
    return std::unexpected(std::move(error));
  };
  if (!::FlushFileBuffers(handle_)) return fail();
  bool closed = ::CloseHandle(handle_);
  open_ = false;
  if (!closed) return fail();
  if (!::MoveFileExW(temp_path_.c_str(), final_path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail();
  }
  done_ = true;
  return {};
}

}  // namespace converter::io
