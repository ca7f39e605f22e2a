// libFuzzer target for the shortcut readers: any bytes, as a shell link and as
// an Internet shortcut, are read within their length (the sanitizers watch),
// and a target's paths are UTF-8 without a control character, of bounded
// length, whatever sizes and offsets the bytes claim.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "checks/shortcut.h"
#include "io/utf8.h"

namespace {

using namespace converter;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

void check(const checks::ShortcutTarget& target) {
  for (std::string_view path : {std::string_view(target.path), std::string_view(target.relative_path)}) {
    if (!io::is_valid_utf8(path)) fail("a path is no UTF-8");
    for (char c : path) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail("a path holds a control character");
    }
    if (path.size() > 4 * (2 * 1024 + 1)) fail("a path is longer than two parts of the most characters");
  }
  if (target.what != checks::ShortcutTarget::Path && (!target.path.empty() || !target.relative_path.empty())) {
    fail("a path without a Path target");
  }
  (void)checks::points_inside(target, "a/b", "C:\\Lohn");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(checks::shell_link_target(bytes));
  check(checks::internet_shortcut_target(bytes));
  return 0;
}
