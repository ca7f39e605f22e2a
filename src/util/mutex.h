// A mutex, its scoped lock and a condition variable over it, annotated so that
// clang checks (-Wthread-safety) that what a mutex guards is used only with it held.
#pragma once

#include <condition_variable>
#include <mutex>

#include "util/thread_annotations.h"

namespace converter::util {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  // Tells the analysis what a caller's REQUIRES already says.
  void assert_held() ASSERT_CAPABILITY(this) {}

 private:
  friend class CondVar;
  std::mutex mu_;
};

// Holds a mutex from its construction to its end; unlock() and lock() in
// between let go of it for a while (around work that must run unlocked).
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mu) ACQUIRE(mu) : mu_(mu) { mu_->lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mu_->unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() {
    mu_->unlock();
    held_ = false;
  }
  void lock() ACQUIRE() {
    mu_->lock();
    held_ = true;
  }

 private:
  Mutex* const mu_;
  bool held_ = true;
};

// A condition variable whose waits take the annotated mutex, held by the caller.
class CondVar {
 public:
  // REQUIRES: mu held. Waits until done() holds; done() is called with mu
  // held (a lambda says so to the analysis with mu.assert_held()).
  template <class Done>
  void wait(Mutex* mu, Done done) REQUIRES(mu) {
    std::unique_lock<std::mutex> lock(mu->mu_, std::adopt_lock);
    while (!done()) cv_.wait(lock);
    lock.release();  // still held, by the caller
  }
  void notify_one() { cv_.notify_one(); }
  void notify_all() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace converter::util
