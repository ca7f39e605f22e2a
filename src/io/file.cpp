#include "io/file.h"

#include <cstring>
#include <new>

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

std::expected<std::string_view, IoError> read_text_file(const std::filesystem::path& path, Buffer& buffer) {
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
  std::string_view text(buffer.data(), *used);
  if (!is_valid_utf8(text)) return std::unexpected(IoError::invalid_utf8());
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

}  // namespace converter::io
