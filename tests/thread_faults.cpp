// A library preloaded into the program by a test to make memory run out where
// threads are: with THREAD_FAULT=on_thread the first allocation of every thread
// the program starts fails; with THREAD_FAULT=after_start the first allocation
// of the starting thread after each start fails. The first THREAD_FAULT_SKIP
// threads (default 1: the log's flush thread) are left alone.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" void* __libc_malloc(size_t size);

namespace {

// Static TLS: reading it allocates nothing, as malloc needs.
__thread bool fail_next __attribute__((tls_model("initial-exec"))) = false;
std::atomic<int> started{0};

const char* mode() {
  static const char* value = std::getenv("THREAD_FAULT");
  return value ? value : "";
}

int skipped() {
  static const int value = [] {
    const char* text = std::getenv("THREAD_FAULT_SKIP");
    return text ? std::atoi(text) : 1;
  }();
  return value;
}

struct Start {
  void* (*routine)(void*);
  void* argument;
};

void* failing_first(void* start_argument) {
  Start start = *static_cast<Start*>(start_argument);
  std::free(start_argument);
  fail_next = true;
  return start.routine(start.argument);
}

}  // namespace

extern "C" void* malloc(size_t size) {
  if (fail_next) {
    fail_next = false;
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const bool faulted = started.fetch_add(1) >= skipped();
  if (faulted && std::strcmp(mode(), "on_thread") == 0) {
    auto* start = static_cast<Start*>(__libc_malloc(sizeof(Start)));
    if (!start) return EAGAIN;
    *start = {routine, argument};
    int result = real(thread, attributes, failing_first, start);
    if (result != 0) std::free(start);
    return result;
  }
  int result = real(thread, attributes, routine, argument);
  if (result == 0 && faulted && std::strcmp(mode(), "after_start") == 0) fail_next = true;
  return result;
}
