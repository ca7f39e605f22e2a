// A folder where writing a summary fails part-way, on either build: Linux
// only, and for the Windows build under Wine it needs root (small_disk.h).
#pragma once

#include <optional>

#include "program_runner.h"
#include "small_disk.h"

namespace converter::testing {

// A folder in which a summary larger than about 64 KiB fails to be written part-way:
// by a file-size limit for the POSIX build, by a full disk for the Windows build
// (Wine does not pass the limit on as an error of its own).
class WriteFaultFolder {
 public:
  WriteFaultFolder() {
    if (testing_windows_program()) disk_.emplace(256 * 1024);
  }
  // False if the small disk could not be mounted (not root).
  bool ready() const { return !disk_ || disk_->mounted(); }
  const std::filesystem::path& path() const { return disk_ ? disk_->path() : plain_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path() / name; }
  RunOptions options() const {
    RunOptions options;
    if (!disk_) options.file_size_limit = 64 * 1024;
    return options;
  }
  OsError error() const {
    return disk_ ? OsError{112, "StorageFull", "Disk full."} : OsError{27, "FileTooLarge", "File too large"};
  }

 private:
  TempDir plain_;
  std::optional<SmallDisk> disk_;
};

}  // namespace converter::testing
