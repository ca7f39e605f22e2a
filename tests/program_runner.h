// Runs the built program in a folder, the way a clerk starts it there, and
// collects its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace converter::testing {

struct RunOptions {
  enum class Stdout { Capture, Closed, BrokenPipe };
  Stdout stdout_mode = Stdout::Capture;
  bool as_nobody = false;               // drop to uid/gid 65534 before the program starts
  rlim_t file_size_limit = RLIM_INFINITY;  // with SIGXFSZ ignored, larger writes fail with EFBIG
  rlim_t process_limit = RLIM_INFINITY;    // threads the user may run, with as_nobody
  std::vector<std::pair<std::string, std::string>> environment;  // set in the program's environment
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
    if (options.process_limit != RLIM_INFINITY) {
      struct rlimit limit = {options.process_limit, options.process_limit};
      ::setrlimit(RLIMIT_NPROC, &limit);
    }
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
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

using Messages = std::vector<std::string>;

inline const std::string kLohnStart = "Starting vanto CSS eGecko Lohn converter (version 0.6.0)";
inline const std::string kFehlzeitenStart = "Starting vanto CSS eGecko Fehlzeiten converter (version 0.6.0)";
inline const std::string kNoPeriod = "    Error while reading file, skipping it: Abrechnungszeitraum not found";

inline std::string lohn_line(std::string_view mandant, int n) {
  return std::string(mandant) + "^" + std::to_string(n) + "^01.03.2024^7^31.03.2024 Mär^Müller^Brutto^" +
         std::to_string(1000 + n) + ",50^^^^^^^^^^EUR";
}

inline std::string fehl_line(int n) { return std::to_string(n) + "^Urlaub^04.03.2024^08.03.2024^ganztägig"; }

// Lines joined with the given ending after each.
inline std::string joined(const std::vector<std::string>& lines, std::string_view ending) {
  std::string text;
  for (const auto& line : lines) text += line + std::string(ending);
  return text;
}

inline std::vector<std::string> lohn_lines(std::string_view mandant, int count, int first = 1) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(lohn_line(mandant, first + i));
  return lines;
}

// The names in dir (not below it), sorted.
inline std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline void expect_completed(const RunResult& result, const std::filesystem::path& dir) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "log.txt"), result.out);
}

inline Messages records_starting_with(const Messages& messages, std::string_view prefix) {
  Messages out;
  for (const auto& m : messages) {
    if (m.starts_with(prefix)) out.push_back(m);
  }
  return out;
}

}  // namespace converter::testing
