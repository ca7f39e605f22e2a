// A library preloaded into the program by a test to make memory run out: the
// program's own requests for large blocks of memory (16 MiB and more) fail, as
// when a PC has no more to give. The C library's own use of mmap is not touched.
#include <dlfcn.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>

extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
  static auto real = reinterpret_cast<MmapFn>(dlsym(RTLD_NEXT, "mmap"));
  constexpr size_t kLarge = size_t{16} << 20;
  if ((flags & MAP_ANONYMOUS) && length >= kLarge) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return real(address, length, protection, flags, fd, offset);
}
