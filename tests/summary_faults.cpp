// A library preloaded into the program by the serial-run tests: it makes the
// operations on one summary's .tmp file fail, keyed by the summary's NAME, so
// that a run that writes one summary after the other and a run that prepares
// summaries ahead meet the same fault, and it counts what was done to each.
//
// SUMMARY_FAULTS holds rules separated by ';', each "op|errno|count|target|arg":
//   create  creating "<target>.tmp" fails                 (count: the first N creations)
//   write   every write to "<target>.tmp" fails           (count: the first N files created)
//   fsync   its fsync fails                               (count: the first N files created)
//   close   its close fails, the file being closed        (count: the first N files created)
//   budget  the disk holds `arg` more bytes of summaries' .tmp data (target "-"); a write past
//           it fails with errno; removing a .tmp and renaming one over an older summary free
//           what they held
//   statvfs statvfs reports `arg` bytes free (errno and target "-")
// count 0: every time. "op@ahead" strikes only on threads other than the main one (and
// counts only there): work done ahead of its turn meets it, the same work in its turn does
// not, as with a file another program holds for a moment.
// Errno names: ENOSPC EDQUOT EIO EACCES EROFS.
//
// SUMMARY_FAULTS_CORES=N: the processors the program is told of (get_nprocs, sysconf).
// SUMMARY_FAULTS_OPS=FILE: one line per operation on a summary or its .tmp, appended as it
// is made: "exists NAME", "create NAME", "write NAME", "fsync NAME", "close NAME",
// "rename NAME", "unlink NAME" (NAME the summary's; "write budget NAME" for a write past
// the budget), with " ahead" after it where a thread other than the main one made it, and
// " struck" where a rule made it fail.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

enum class Op { Create, Write, Fsync, Close, Budget, Statvfs };

// Every global here is constant-initialized: the program's runtime (a
// sanitizer's, say) may open files before this library's constructors run.
struct Rule {
  Op op = Op::Create;
  int error = 0;
  bool ahead_only = false;
  long count = 0;
  char target[400] = {};
  long long arg = 0;
  std::atomic<long> uses{0};

  bool names(std::string_view name) const { return name == target; }
};

constexpr int kMaxRules = 16;
constexpr int kMaxFd = 65536;

constinit Rule g_rules[kMaxRules];
constinit int g_rule_count = 0;
constinit std::once_flag g_loaded;
// Per descriptor: bit r, rule r strikes its writes, fsync or close; kTmp, a summary's .tmp.
constinit std::atomic<unsigned> g_fd_rules[kMaxFd];
constexpr unsigned kTmp = 1u << 31;
// The summary each .tmp descriptor belongs to, for the operations' lines: one
// of the names kept in g_names, which are never freed, so that a thread may
// read one while another reuses the descriptor.
constinit std::atomic<const char*> g_fd_names[kMaxFd];
constexpr int kMaxNames = 8192;
constinit const char* g_names[kMaxNames];  // guarded by g_mutex
constinit int g_name_count = 0;            // guarded by g_mutex
constinit std::mutex g_mutex;
constinit long long g_budget_used = 0;  // guarded by g_mutex

int errno_named(std::string_view name) {
  if (name == "ENOSPC") return ENOSPC;
  if (name == "EDQUOT") return EDQUOT;
  if (name == "EACCES") return EACCES;
  if (name == "EROFS") return EROFS;
  return EIO;
}

void load_rules() {
  const char* text = std::getenv("SUMMARY_FAULTS");
  std::string_view rules = text ? text : "";
  while (!rules.empty() && g_rule_count < kMaxRules) {
    size_t end = std::min(rules.find(';'), rules.size());
    std::string_view rule = rules.substr(0, end);
    rules.remove_prefix(std::min(end + 1, rules.size()));
    std::string_view fields[5];
    int n = 0;
    while (n < 5) {
      size_t bar = rule.find('|');
      fields[n++] = rule.substr(0, bar);
      if (bar == std::string_view::npos) break;
      rule.remove_prefix(bar + 1);
    }
    if (n < 4) continue;
    std::string_view op = fields[0];
    bool ahead_only = op.ends_with("@ahead");
    if (ahead_only) op.remove_suffix(6);
    static constexpr std::pair<std::string_view, Op> kOps[] = {{"create", Op::Create}, {"write", Op::Write},
                                                              {"fsync", Op::Fsync},   {"close", Op::Close},
                                                              {"budget", Op::Budget}, {"statvfs", Op::Statvfs}};
    const auto* found = std::find_if(std::begin(kOps), std::end(kOps), [&](const auto& k) { return k.first == op; });
    if (found == std::end(kOps)) continue;
    Rule& r = g_rules[g_rule_count++];
    r.op = found->second;
    r.error = errno_named(fields[1]);
    r.ahead_only = ahead_only;
    r.count = std::atol(std::string(fields[2]).c_str());
    std::string_view target = fields[3].substr(0, sizeof r.target - 1);
    std::memcpy(r.target, target.data(), target.size());
    r.target[target.size()] = '\0';
    r.arg = n > 4 ? std::atoll(std::string(fields[4]).c_str()) : 0;
  }
}

int rule_count() {
  std::call_once(g_loaded, load_rules);
  return g_rule_count;
}

bool ahead() { return ::syscall(SYS_gettid) != ::getpid(); }

std::string_view base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool is_summary(std::string_view name) {
  return name.find("Zusammenfassung") != std::string_view::npos && name.ends_with(".txt");
}

// The summary whose .tmp `path` is; empty if it is none.
std::string_view summary_of_tmp(const char* path) {
  std::string_view name = base_name(path);
  if (!name.ends_with(".tmp")) return {};
  name.remove_suffix(4);
  return is_summary(name) ? name : std::string_view{};
}

void note(std::string_view what, std::string_view name, bool struck = false) {
  if (name.empty()) return;
  const char* file = std::getenv("SUMMARY_FAULTS_OPS");
  if (!file) return;
  std::string line = std::string(what) + " " + std::string(name) + (ahead() ? " ahead" : "") + (struck ? " struck" : "") + "\n";
  int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (fd < 0) return;
  (void)!::syscall(SYS_write, fd, line.data(), line.size());
  ::syscall(SYS_close, fd);
}

// The rule of kind op that strikes now for target's summary, counting its use.
Rule* strike(Op op, std::string_view name) {
  for (int i = 0; i < rule_count(); ++i) {
    Rule& r = g_rules[i];
    if (r.op != op || !r.names(name) || (r.ahead_only && !ahead())) continue;
    long used = r.uses.fetch_add(1) + 1;
    if (r.count == 0 || used <= r.count) return &r;
  }
  return nullptr;
}

Rule* budget() {
  for (int i = 0; i < rule_count(); ++i) {
    if (g_rules[i].op == Op::Budget) return &g_rules[i];
  }
  return nullptr;
}

long long size_of(const char* path) {
  struct stat st {};
  if (::syscall(SYS_newfstatat, AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

void free_budget(long long bytes) {
  if (bytes <= 0 || !budget()) return;
  std::lock_guard lock(g_mutex);
  g_budget_used -= bytes;
}

int fail(int error) {
  errno = error;
  return -1;
}

// The next definition of a function, found on first use. No guarded static:
// a sanitizer's runtime calls some of these before its locks work.
template <class F>
F next(std::atomic<F>& found, const char* name) {
  F f = found.load(std::memory_order_acquire);
  if (!f) {
    f = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
    found.store(f, std::memory_order_release);
  }
  return f;
}

// Before an open: -1 with errno if creating a summary's .tmp is to fail.
int before_open(const char* path, int flags) {
  if (!(flags & O_CREAT)) return 0;
  std::string_view name = summary_of_tmp(path);
  if (name.empty()) return 0;
  Rule* r = strike(Op::Create, name);
  note("create", name, r != nullptr);
  return r ? fail(r->error) : 0;
}

// `name`, kept for the rest of the process; null where no more can be kept.
const char* kept(std::string_view name) {
  std::lock_guard lock(g_mutex);
  for (int i = 0; i < g_name_count; ++i) {
    if (name == g_names[i]) return g_names[i];
  }
  if (g_name_count == kMaxNames) return nullptr;
  char* copy = static_cast<char*>(std::malloc(name.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, name.data(), name.size());
  copy[name.size()] = '\0';
  return g_names[g_name_count++] = copy;
}

void after_open(const char* path, int flags, int fd) {
  if (fd < 0 || fd >= kMaxFd) return;
  unsigned mask = 0;
  std::string_view name = (flags & O_CREAT) ? summary_of_tmp(path) : std::string_view{};
  if (!name.empty()) {
    mask = kTmp;
    for (int i = 0; i < rule_count(); ++i) {
      Rule& r = g_rules[i];
      if ((r.op != Op::Write && r.op != Op::Fsync && r.op != Op::Close) || !r.names(name)) continue;
      if (r.ahead_only && !ahead()) continue;
      long used = r.uses.fetch_add(1) + 1;
      if (r.count == 0 || used <= r.count) mask |= 1u << i;
    }
    g_fd_names[fd].store(kept(name));
  }
  g_fd_rules[fd].store(mask);
}

// The rule of kind op on descriptor fd, if one strikes it.
Rule* fd_rule(int fd, Op op) {
  if (fd < 0 || fd >= kMaxFd) return nullptr;
  unsigned mask = g_fd_rules[fd].load();
  for (int i = 0; i < rule_count(); ++i) {
    if ((mask & (1u << i)) && g_rules[i].op == op) return &g_rules[i];
  }
  return nullptr;
}

std::string tmp_name(int fd) {
  if (fd < 0 || fd >= kMaxFd || !(g_fd_rules[fd].load() & kTmp)) return {};
  const char* name = g_fd_names[fd].load();
  return name ? name : "";
}

// Before a write of n bytes: -1 with errno if it fails; *reserved: budget it took.
int before_write(int fd, size_t n, long long* reserved) {
  *reserved = 0;
  std::string name = tmp_name(fd);
  if (name.empty()) return 0;
  Rule* r = fd_rule(fd, Op::Write);
  Rule* b = budget();
  bool over = false;
  if (!r && b) {
    std::lock_guard lock(g_mutex);
    over = g_budget_used + static_cast<long long>(n) > b->arg;
    if (!over) g_budget_used += static_cast<long long>(n);
  }
  note(over ? "write budget" : "write", name, r || over);
  if (r) return fail(r->error);
  if (over) return fail(b->error);
  *reserved = b ? static_cast<long long>(n) : 0;
  return 0;
}

void after_write(long long reserved, ssize_t done) {
  if (reserved == 0) return;
  std::lock_guard lock(g_mutex);
  g_budget_used -= reserved - (done > 0 ? done : 0);
}

mode_t mode_of(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0; }

// An open of `path`, made by open_for_real() unless a rule fails it first.
template <class Open>
int opened(const char* path, int flags, Open open_for_real) {
  if (before_open(path, flags) < 0) return -1;
  int fd = open_for_real();
  int saved = errno;
  after_open(path, flags, fd);
  errno = saved;
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  static constinit std::atomic<int (*)(const char*, int, ...)> found{nullptr};
  auto real = next(found, "open");
  return opened(path, flags, [&] { return real(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  static constinit std::atomic<int (*)(const char*, int, ...)> found{nullptr};
  auto real = next(found, "open64");
  return opened(path, flags, [&] { return real(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  static constinit std::atomic<int (*)(int, const char*, int, ...)> found{nullptr};
  auto real = next(found, "openat");
  return opened(path, flags, [&] { return real(dir, path, flags, mode); });
}

ssize_t write(int fd, const void* data, size_t size) {
  static constinit std::atomic<ssize_t (*)(int, const void*, size_t)> found{nullptr};
  auto real = next(found, "write");
  long long reserved;
  if (before_write(fd, size, &reserved) < 0) return -1;
  ssize_t done = real(fd, data, size);
  int saved = errno;
  after_write(reserved, done);
  errno = saved;
  return done;
}

ssize_t writev(int fd, const struct iovec* vec, int count) {
  static constinit std::atomic<ssize_t (*)(int, const struct iovec*, int)> found{nullptr};
  auto real = next(found, "writev");
  size_t size = 0;
  for (int i = 0; i < count; ++i) size += vec[i].iov_len;
  long long reserved;
  if (before_write(fd, size, &reserved) < 0) return -1;
  ssize_t done = real(fd, vec, count);
  int saved = errno;
  after_write(reserved, done);
  errno = saved;
  return done;
}

int fsync(int fd) {
  static constinit std::atomic<int (*)(int)> found{nullptr};
  auto real = next(found, "fsync");
  std::string name = tmp_name(fd);
  Rule* r = fd_rule(fd, Op::Fsync);
  note("fsync", name, r != nullptr);
  if (r) return fail(r->error);
  return real(fd);
}

int close(int fd) {
  static constinit std::atomic<int (*)(int)> found{nullptr};
  auto real = next(found, "close");
  std::string name = tmp_name(fd);
  Rule* r = fd_rule(fd, Op::Close);
  if (fd >= 0 && fd < kMaxFd) g_fd_rules[fd].store(0);
  int result = real(fd);
  note("close", name, r != nullptr);
  if (r && result == 0) return fail(r->error);
  return result;
}

int rename(const char* from, const char* to) {
  static constinit std::atomic<int (*)(const char*, const char*)> found{nullptr};
  auto real = next(found, "rename");
  std::string_view name = summary_of_tmp(from);
  long long old = name.empty() ? -1 : size_of(to);
  int result = real(from, to);
  int saved = errno;
  note("rename", name);
  if (result == 0) free_budget(old);
  errno = saved;
  return result;
}

int unlink(const char* path) {
  static constinit std::atomic<int (*)(const char*)> found{nullptr};
  auto real = next(found, "unlink");
  std::string_view name = summary_of_tmp(path);
  long long size = name.empty() ? -1 : size_of(path);
  int result = real(path);
  int saved = errno;
  note("unlink", name);
  if (result == 0) free_budget(size);
  errno = saved;
  return result;
}

int stat(const char* path, struct stat* st) {
  static constinit std::atomic<int (*)(const char*, struct stat*)> found{nullptr};
  auto real = next(found, "stat");
  std::string_view name = base_name(path);
  if (is_summary(name)) note("exists", name);
  return real(path, st);
}

int statvfs(const char* path, struct statvfs* st) {
  static constinit std::atomic<int (*)(const char*, struct statvfs*)> found{nullptr};
  auto real = next(found, "statvfs");
  int result = real(path, st);
  for (int i = 0; result == 0 && i < rule_count(); ++i) {
    const Rule& r = g_rules[i];
    if (r.op != Op::Statvfs || (r.ahead_only && !ahead()) || st->f_frsize == 0) continue;
    st->f_bavail = static_cast<fsblkcnt_t>(r.arg / static_cast<long long>(st->f_frsize));
  }
  return result;
}

int get_nprocs() {
  static constinit std::atomic<int (*)()> found{nullptr};
  auto real = next(found, "get_nprocs");
  const char* cores = std::getenv("SUMMARY_FAULTS_CORES");
  return cores ? std::atoi(cores) : real();
}

long sysconf(int name) {
  static constinit std::atomic<long (*)(int)> found{nullptr};
  auto real = next(found, "sysconf");
  const char* cores = std::getenv("SUMMARY_FAULTS_CORES");
  if (cores && (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF)) return std::atol(cores);
  return real(name);
}

}  // extern "C"
