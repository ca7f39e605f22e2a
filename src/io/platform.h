// The few system calls that file.cpp builds on, one implementation per system
// (file_posix.cpp, file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "io/file.h"
#include "io/io_error.h"

namespace converter::io::platform {

std::expected<OwnedHandle, IoError> open_for_reading(const std::filesystem::path& path);
// The size of an open regular file; none for anything else (a pipe, a device).
std::optional<uint64_t> regular_file_size(NativeHandle handle);
// Reads at most size bytes; 0 means end of file.
std::expected<size_t, IoError> read_some(NativeHandle handle, char* data, size_t size);
// Writes at most size bytes; returns how many were accepted.
std::expected<size_t, IoError> write_some(NativeHandle handle, const char* data, size_t size);
IoError out_of_memory();

}  // namespace converter::io::platform
