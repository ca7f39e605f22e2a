// The few system calls that file.cpp builds on, one implementation per system
// (file_posix.cpp, file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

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
// io::held_only_online.
bool held_only_online(const std::filesystem::path& path);

// The steps of an AtomicFile (file.cpp), on the path as the system takes it
// (system_form).
std::filesystem::path system_form(const std::filesystem::path& path);
// Creates a file that is not there yet, for writing; never opens what is there,
// nor follows a link. `existed` tells whether something of that name was in the way.
std::expected<OwnedHandle, IoError> create_new(const std::filesystem::path& path, bool& existed);
// Writes the pieces one after the other, in few system calls; all of them, or fails.
std::expected<void, IoError> write_pieces(NativeHandle handle, std::span<const std::string_view> pieces);
// Puts an open file's data on stable storage.
std::expected<void, IoError> sync(NativeHandle handle);
// Renames `from` over `to` in one step, replacing what is there.
std::expected<void, IoError> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file; one that is not there counts as removed.
std::expected<void, IoError> remove(const std::filesystem::path& path);

}  // namespace converter::io::platform
