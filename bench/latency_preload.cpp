// A library to preload (LD_PRELOAD) into the program, so that every call that
// waits for the server on a network share or for a cloud folder waits here too:
// each open, directory open, fsync, rename, unlink and stat sleeps LATENCY_MS
// milliseconds (default 0) before it runs. With LATENCY_COUNTS set to a file
// name, the numbers of such calls, of renames among them, of the most that
// waited at once, and of the writes that failed for want of room (which wait
// for nothing here) are written there when the program ends, as
//   waits N
//   renames N
//   most_at_once N
//   no_space N
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<long> waits{0}, renames{0}, waiting{0}, most_at_once{0}, no_space{0};

int latency_ms() {
  static const int ms = [] {
    const char* text = std::getenv("LATENCY_MS");
    return text ? std::atoi(text) : 0;
  }();
  return ms;
}

void round_trip() {
  waits.fetch_add(1, std::memory_order_relaxed);
  long now = waiting.fetch_add(1) + 1;
  for (long most = most_at_once.load(); now > most && !most_at_once.compare_exchange_weak(most, now);) {
  }
  if (latency_ms() > 0) {
    int saved = errno;
    std::this_thread::sleep_for(std::chrono::milliseconds(latency_ms()));
    errno = saved;
  }
  waiting.fetch_sub(1);
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct Report {
  ~Report() {
    const char* path = std::getenv("LATENCY_COUNTS");
    if (!path) return;
    if (FILE* out = std::fopen(path, "w")) {
      std::fprintf(out, "waits %ld\nrenames %ld\nmost_at_once %ld\nno_space %ld\n", waits.load(), renames.load(),
                   most_at_once.load(), no_space.load());
      std::fclose(out);
    }
  }
} report;

mode_t mode_of(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  round_trip();
  static auto real = next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  round_trip();
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  round_trip();
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  return real(dir, path, flags, mode);
}

DIR* opendir(const char* path) {
  round_trip();
  static auto real = next<DIR* (*)(const char*)>("opendir");
  return real(path);
}

int fsync(int fd) {
  round_trip();
  static auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

int fdatasync(int fd) {
  round_trip();
  static auto real = next<int (*)(int)>("fdatasync");
  return real(fd);
}

int rename(const char* from, const char* to) {
  round_trip();
  renames.fetch_add(1, std::memory_order_relaxed);
  static auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

int unlink(const char* path) {
  round_trip();
  static auto real = next<int (*)(const char*)>("unlink");
  return real(path);
}

int stat(const char* path, struct stat* st) {
  round_trip();
  static auto real = next<int (*)(const char*, struct stat*)>("stat");
  return real(path, st);
}

int lstat(const char* path, struct stat* st) {
  round_trip();
  static auto real = next<int (*)(const char*, struct stat*)>("lstat");
  return real(path, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  round_trip();
  static auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return real(dir, path, st, flags);
}

ssize_t write(int fd, const void* data, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  ssize_t n = real(fd, data, size);
  if (n < 0 && errno == ENOSPC) no_space.fetch_add(1, std::memory_order_relaxed);
  return n;
}

ssize_t writev(int fd, const struct iovec* vec, int count) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  ssize_t n = real(fd, vec, count);
  if (n < 0 && errno == ENOSPC) no_space.fetch_add(1, std::memory_order_relaxed);
  return n;
}

}  // extern "C"
