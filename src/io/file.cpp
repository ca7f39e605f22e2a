#include "io/file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "io/file_names.h"
#include "io/platform.h"
#include "io/utf8.h"

namespace converter::io {
namespace {

// Reads until end of file into buffer from offset `used`, growing it as needed.
std::expected<size_t, IoError> read_rest(NativeHandle handle, Buffer& buffer, size_t used) {
  for (;;) {
    if (used == buffer.size()) {
      // Full: a probe tells the end of file from a file that grew since its size was read.
      // 16 KiB: enough for a file that grows by a line or two, small on the stack.
      char probe[16384];
      auto n = platform::read_some(handle, probe, sizeof probe);
      if (!n) return std::unexpected(std::move(n.error()));
      if (*n == 0) return used;
      Buffer larger(buffer.size() * 2 + sizeof probe);
      if (used) std::memcpy(larger.data(), buffer.data(), used);
      std::memcpy(larger.data() + used, probe, *n);
      used += *n;
      buffer = std::move(larger);
      continue;
    }
    auto n = platform::read_some(handle, buffer.data() + used, buffer.size() - used);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return used;
    used += *n;
  }
}

}  // namespace

std::expected<std::string_view, IoError> read_file(const std::filesystem::path& path, Buffer& buffer) {
  auto handle = platform::open_for_reading(path);
  if (!handle) return std::unexpected(std::move(handle.error()));
  std::expected<size_t, IoError> used;
  try {
    auto size = platform::regular_file_size(handle->get());
    if (size && *size > buffer.size()) buffer = Buffer(static_cast<size_t>(*size));
    used = read_rest(handle->get(), buffer, 0);
  } catch (const std::bad_alloc&) {
    used = std::unexpected(platform::out_of_memory());
  }
  if (!used) return std::unexpected(std::move(used.error()));
  return std::string_view(buffer.data(), *used);
}

std::expected<FilePrefix, IoError> read_file_prefix(const std::filesystem::path& path, size_t most, Buffer& buffer) {
  auto handle = platform::open_for_reading(path);
  if (!handle) return std::unexpected(std::move(handle.error()));
  if (buffer.size() <= most) buffer = Buffer(most + 1);  // std::bad_alloc is the caller's, as anywhere
  // One byte past `most` tells a file of exactly `most` bytes from a longer one.
  size_t used = 0;
  while (used <= most) {
    auto n = platform::read_some(handle->get(), buffer.data() + used, most + 1 - used);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    used += *n;
  }
  return FilePrefix{std::string_view(buffer.data(), std::min(used, most)), used > most};
}

bool held_only_online(const std::filesystem::path& path) { return platform::held_only_online(path); }

std::expected<std::string_view, IoError> read_text_file(const std::filesystem::path& path, Buffer& buffer) {
  auto text = read_file(path, buffer);
  if (text && !is_valid_utf8(*text)) return std::unexpected(IoError::invalid_utf8());
  return text;
}

std::expected<void, IoError> write_all(NativeHandle handle, std::string_view data, size_t* written) {
  size_t done = 0;
  std::expected<void, IoError> result;
  while (done < data.size()) {
    auto n = platform::write_some(handle, data.data() + done, data.size() - done);
    if (!n) {
      result = std::unexpected(std::move(n.error()));
      break;
    }
    if (*n == 0) {
      result = std::unexpected(IoError::write_zero());
      break;
    }
    done += *n;
  }
  if (written) *written = done;
  return result;
}

std::expected<void, IoError> remove_file(const std::filesystem::path& path) {
  return platform::remove(platform::system_form(path));
}

// The file system's atomic replace, over each system's steps (platform.h).
std::expected<AtomicFile, IoError> AtomicFile::open(const std::filesystem::path& final_path, Leftover leftover) {
  std::filesystem::path final_name = platform::system_form(final_path);
  std::filesystem::path temp_name = final_name;
  temp_name += kTemporaryEnding;
  if (leftover == Leftover::Removed) {
    if (auto removed = platform::remove(temp_name); !removed) return std::unexpected(std::move(removed.error()));
  }
  bool existed = false;
  auto file = platform::create_new(temp_name, existed);
  if (!file && existed && leftover == Leftover::Replaced) {
    // A leftover of an interrupted run. If it cannot be removed (a folder, or
    // another user's file in a shared folder), that is the error to report.
    if (auto removed = platform::remove(temp_name); !removed) return std::unexpected(std::move(removed.error()));
    file = platform::create_new(temp_name, existed);
  }
  if (!file) return std::unexpected(std::move(file.error()));
  return AtomicFile(std::move(final_name), std::move(temp_name), std::move(*file));
}

std::expected<AtomicFile, IoError> AtomicFile::create(const std::filesystem::path& final_path) {
  return open(final_path, Leftover::Replaced);
}

std::expected<AtomicFile, IoError> AtomicFile::create_new(const std::filesystem::path& final_path) {
  return open(final_path, Leftover::Kept);
}

std::expected<AtomicFile, IoError> AtomicFile::create_over_leftover(const std::filesystem::path& final_path) {
  return open(final_path, Leftover::Removed);
}

void AtomicFile::discard() noexcept {
  try {
    file_.close();
    if (!done_) (void)platform::remove(temp_path_);
  } catch (...) {
    // (No memory for an error's text.) The leftover goes with the next run's turn of it.
  }
  done_ = true;
}

std::expected<void, IoError> AtomicFile::write(std::span<const std::string_view> pieces) {
  if (auto written = platform::write_pieces(file_.get(), pieces); !written) return discard_with(std::move(written.error()));
  return {};
}

std::expected<void, IoError> AtomicFile::flush() {
  if (auto synced = platform::sync(file_.get()); !synced) return discard_with(std::move(synced.error()));
  if (!file_.close()) return discard_with(IoError::last_os_error());
  flushed_ = true;
  return {};
}

std::expected<void, IoError> AtomicFile::commit() {
  if (!flushed_) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  if (auto renamed = platform::rename_over(temp_path_, final_path_); !renamed) {
    return discard_with(std::move(renamed.error()));
  }
  done_ = true;
  return {};
}

}  // namespace converter::io
