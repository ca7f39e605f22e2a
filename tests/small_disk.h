// A small disk of its own for the tests that need writing to fail for want of
// room: Linux only (a tmpfs mount, which needs root).
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace converter::testing {

// A folder on a file system of its own of `bytes` bytes (tmpfs), so that writing
// more fails because the disk is full. Mounting needs root; mounted() tells.
class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes) {
    std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return dir_ / name; }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace converter::testing
