// Runs the built program in a folder, the way a clerk starts it there, and
// collects its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace converter::testing {

struct RunOptions {
  enum class Stdout { Capture, Closed, BrokenPipe };
  Stdout stdout_mode = Stdout::Capture;
  bool as_nobody = false;               // drop to uid/gid 65534 before the program starts
  rlim_t file_size_limit = RLIM_INFINITY;  // with SIGXFSZ ignored, larger writes fail with EFBIG
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

inline RunResult run_program(const std::filesystem::path& dir, const RunOptions& options = {}) {
  TempDir capture;
  int out_fd = ::open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err_fd = ::open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int pipe_fds[2] = {-1, -1};
  if (options.stdout_mode == RunOptions::Stdout::BrokenPipe) {
    if (::pipe(pipe_fds) != 0) return {};
    ::close(pipe_fds[0]);  // nobody will read
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    switch (options.stdout_mode) {
      case RunOptions::Stdout::Capture: ::dup2(out_fd, STDOUT_FILENO); break;
      case RunOptions::Stdout::Closed: ::close(STDOUT_FILENO); break;
      case RunOptions::Stdout::BrokenPipe: ::dup2(pipe_fds[1], STDOUT_FILENO); break;
    }
    ::dup2(err_fd, STDERR_FILENO);
    if (options.file_size_limit != RLIM_INFINITY) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {options.file_size_limit, options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(125);
    }
    ::execl(PROGRAM_PATH, PROGRAM_PATH, "--ignored-argument", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  RunResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.out = read_file(capture / "out");
  result.err = read_file(capture / "err");
  return result;
}

// The messages of the record lines in text, each without its "YYYY-MM-DD hh:mm:ss "
// stamp; a line without a well-formed stamp is kept whole, prefixed with "!".
inline std::vector<std::string> messages_of(const std::string& text) {
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    bool stamped = line.size() >= 20 && line[4] == '-' && line[7] == '-' && line[10] == ' ' &&
                   line[13] == ':' && line[16] == ':' && line[19] == ' ';
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
      stamped = stamped && i < line.size() && line[i] >= '0' && line[i] <= '9';
    }
    messages.push_back(stamped ? line.substr(20) : "!" + line);
    start = end + 1;
  }
  return messages;
}

}  // namespace converter::testing
