// Handles that close themselves, whole-file reading, the standard streams and
// crash-safe replacement of output files, on POSIX systems and Windows
// (file_posix.cpp, file_windows.cpp).
#pragma once

#include <expected>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "io/io_error.h"

namespace converter::io {

// Bytes in one block of exactly their size.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(size_t size) : data_(size ? new char[size] : nullptr), size_(size) {}
  char* data() { return data_.get(); }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  // Hands the block over; the buffer is empty after.
  std::unique_ptr<char[]> release() {
    size_ = 0;
    return std::move(data_);
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// The operating system's handle of an open file or stream.
#ifdef _WIN32
using NativeHandle = void*;  // HANDLE
#else
using NativeHandle = int;  // file descriptor
#endif

// A handle the program opened (a file or a folder), closed when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(NativeHandle handle) : handle_(handle), open_(true) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_), open_(std::exchange(other.open_, false)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      open_ = std::exchange(other.open_, false);
    }
    return *this;
  }
  ~OwnedHandle() { close(); }

  bool is_open() const { return open_; }
  NativeHandle get() const { return handle_; }

  // Closes the handle now, if open. False if the system reports an error
  // (IoError::last_os_error() tells which); the handle is closed either way.
  bool close();

 private:
  NativeHandle handle_{};
  bool open_ = false;
};

NativeHandle standard_output();
NativeHandle standard_error();

// Reads the whole file into buffer, from its start; a file larger than buffer gets
// a new buffer of the file's size (larger, if the file grows while it is read).
// Returns the file's bytes, valid while buffer is unchanged, or the
// operating-system error.
std::expected<std::string_view, IoError> read_file(const std::filesystem::path& path, Buffer& buffer);

// read_file for a text: fails also with InvalidData "stream did not contain
// valid UTF-8" if the content is not UTF-8.
std::expected<std::string_view, IoError> read_text_file(const std::filesystem::path& path, Buffer& buffer);

// The first bytes of a file, for a look at what it holds.
struct FilePrefix {
  std::string_view bytes;  // valid while the buffer it was read into is unchanged
  bool longer = false;     // the file goes on after `bytes` (which may then end inside a line)
};

// Reads at most `most` bytes from the start of the file into buffer (given
// `most` + 1 bytes where it has fewer), and whether the file has more: never
// more than `most` + 1 bytes of it are read, however large it is. Returns the
// operating-system error where it cannot be opened or read.
std::expected<FilePrefix, IoError> read_file_prefix(const std::filesystem::path& path, size_t most, Buffer& buffer);

// True for a file that lies only in the cloud (OneDrive "online only", a
// Files On-Demand placeholder): opening or reading it would download it. Told
// from the folder's listing of it, without opening the file; false where that
// listing fails, and always on POSIX systems.
bool held_only_online(const std::filesystem::path& path);

#if defined(_WIN32)
// Whether attributes as a folder's listing gives them (WIN32_FIND_DATAW's
// dwFileAttributes) say that the file's data is not all on this PC:
// FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS or FILE_ATTRIBUTE_RECALL_ON_OPEN.
bool recalled_on_access(uint32_t listed_attributes);
#endif

// Readies the standard streams for the records, which are UTF-8 lines ending in LF.
// POSIX: makes sure descriptors 0 to 2 are open, so that no file the program opens
// can take the place of a closed standard stream; a closed one is filled with
// /dev/null opened read-only, so writing to it still fails with "Bad file descriptor".
// Windows: the streams are written as bytes, never with LF turned into CR LF, a
// console as characters (write_text); a console window of the program's own has
// QuickEdit off until the program ends.
void prepare_standard_streams();

// Writes UTF-8 text to a standard stream: to a Windows console as characters
// (WriteConsoleW), so that it reads right whatever the console's code page; to
// anything else as the bytes themselves, as write_all does.
std::expected<void, IoError> write_text(NativeHandle stream, std::string_view text);

// Writes all of data, continuing after partial writes and interruptions. A write
// that accepts no byte fails with WriteZero. `written`, if given, receives the
// number of bytes written, also on failure.
std::expected<void, IoError> write_all(NativeHandle handle, std::string_view data, size_t* written = nullptr);

// Opens a file for writing, created or emptied; it follows a link of that name.
// On Windows a brief hold by another program is waited out, as for reading.
std::expected<OwnedHandle, IoError> create_or_truncate(const std::filesystem::path& path);

// True if something exists at path, following a link: a link whose target is
// missing counts as nothing, and so does a failed query.
bool exists(const std::filesystem::path& path);

// Flushes a directory's entries (new names, renames) to stable storage (POSIX:
// fsync of the folder). Nothing on Windows, which offers a program without
// administrator rights no way to flush a folder: there a new name is as durable
// as the file system (or, on a share, the server) makes it.
std::expected<void, IoError> sync_directory(const std::filesystem::path& dir);

// The bytes free on the volume (or share) that holds dir for a program without
// special rights, as the system tells: POSIX statvfs's f_bavail (the blocks
// reserved for root left out; per-user quotas are not in it on Linux, where
// statvfs does not see them); Windows GetDiskFreeSpaceExW's bytes free to the
// caller (its disk quota, where one is set, included). None if the system
// cannot tell.
std::optional<uint64_t> free_space(const std::filesystem::path& dir);

// While one lives, an operation of its thread that another program blocks for a
// moment fails at once instead of being waited out (Windows; POSIX never waits).
// For work done ahead of its turn, which is done again in its turn where it met
// such a block (met_a_hold), so that only the work in its turn spends the run's
// time for waiting, in the order of the turns.
class NoWaitingForHolds {
 public:
  NoWaitingForHolds() {
    on_this_thread = true;
    held_on_this_thread = false;
  }
  ~NoWaitingForHolds() { on_this_thread = false; }
  NoWaitingForHolds(const NoWaitingForHolds&) = delete;
  NoWaitingForHolds& operator=(const NoWaitingForHolds&) = delete;

  // Whether an operation since its start failed on what may be another
  // program's hold, which the turn would have waited out.
  bool met_a_hold() const { return held_on_this_thread; }

  static inline thread_local bool on_this_thread = false;
  static inline thread_local bool held_on_this_thread = false;
};

// Removes a file; one that is not there counts as removed.
std::expected<void, IoError> remove_file(const std::filesystem::path& path);

// A file that replaces `final_path` only once it is complete and its data on
// stable storage. Bytes go to "<final_path>.tmp", created afresh: create()
// replaces a leftover file or link of that name (a leftover that cannot be
// removed fails the creation with the removal's error); create_new() fails
// where anything of that name is there, and touches it not; create_over_leftover()
// is create() where create_new() just found a leftover: it removes it first,
// then creates. Links are never written through. flush()
// puts its data on stable storage (fsync; FlushFileBuffers on Windows) and closes
// it; commit() flushes it unless that was done and renames it over final_path in
// one step (rename; MoveFileExW with MOVEFILE_REPLACE_EXISTING, whose
// MOVEFILE_WRITE_THROUGH matters only for a move done as copy and delete, which a
// rename within one folder never is); the caller syncs the directory where the
// system allows it (sync_directory).
// Without a successful commit() the temporary file is removed and final_path is
// left as it was; so it is after any failure.
class AtomicFile {
 public:
  static std::expected<AtomicFile, IoError> create(const std::filesystem::path& final_path);
  static std::expected<AtomicFile, IoError> create_new(const std::filesystem::path& final_path);
  static std::expected<AtomicFile, IoError> create_over_leftover(const std::filesystem::path& final_path);

  AtomicFile(AtomicFile&& other) noexcept
      : final_path_(std::move(other.final_path_)),
        temp_path_(std::move(other.temp_path_)),
        file_(std::move(other.file_)),
        flushed_(other.flushed_),
        done_(std::exchange(other.done_, true)) {}
  AtomicFile& operator=(AtomicFile&&) = delete;
  ~AtomicFile() { discard(); }

  // Writes the pieces one after the other, in few system calls.
  std::expected<void, IoError> write(std::span<const std::string_view> pieces);
  std::expected<void, IoError> flush();
  std::expected<void, IoError> commit();

 private:
  AtomicFile(std::filesystem::path final_path, std::filesystem::path temp_path, OwnedHandle file)
      : final_path_(std::move(final_path)), temp_path_(std::move(temp_path)), file_(std::move(file)) {}
  enum class Leftover { Kept, Replaced, Removed };  // what is done with one: kept, replaced if met, removed first
  static std::expected<AtomicFile, IoError> open(const std::filesystem::path& final_path, Leftover leftover);
  // Closes the file and, unless committed, removes it; never throws.
  void discard() noexcept;
  // Discards the file and fails with `error`.
  std::unexpected<IoError> discard_with(IoError error) {
    discard();
    return std::unexpected(std::move(error));
  }

  std::filesystem::path final_path_;
  std::filesystem::path temp_path_;
  OwnedHandle file_;
  bool flushed_ = false;  // on stable storage and closed
  bool done_ = false;     // committed, or the temporary file removed
};

}  // namespace converter::io
