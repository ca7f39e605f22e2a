// A fresh folder under Windows' temporary folder for the Windows unit tests,
// removed with what it holds when the test ends.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace converter::io {

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    path_ = std::filesystem::path(base) / (L"converter-test-" + std::to_wstring(::GetCurrentProcessId()));
    ::CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace converter::io
