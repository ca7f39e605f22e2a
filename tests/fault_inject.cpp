// A library preloaded into the program by the tests to change input files at the
// moment the program opens them, between its walk and its read:
//   FAULT_VANISH=<text>  a file whose name contains <text> is removed just before it is opened;
//   FAULT_APPEND=<text>  a file whose name contains <text> gets an invalid last line then.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>


#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool name_contains(const char* path, const char* variable) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return false;
  const char* slash = std::strrchr(path, '/');
  return std::strstr(slash ? slash + 1 : path, text) != nullptr;
}

void inject(const char* path, int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY) return;
  if (name_contains(path, "FAULT_VANISH")) ::unlink(path);
  if (name_contains(path, "FAULT_APPEND")) {
    using OpenFn = int (*)(const char*, int, ...);
    static auto real_open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    int fd = real_open(path, O_WRONLY | O_APPEND);
    if (fd >= 0) {
      static const char line[] = "changed after the walk\n";
      (void)!::write(fd, line, sizeof line - 1);
      ::close(fd);
    }
  }
}

template <const char* kName>
int forward(const char* path, int flags, mode_t mode) {
  using OpenFn = int (*)(const char*, int, ...);
  static auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, kName));
  inject(path, flags);
  return real(path, flags, mode);
}

constexpr char kOpen[] = "open";
constexpr char kOpen64[] = "open64";

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
  va_end(args);
  return forward<kOpen>(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
  va_end(args);
  return forward<kOpen64>(path, flags, mode);
}
