// Runs the program with a terminal (a Linux pseudo-terminal) for its standard
// streams, as a console window of its own would be to it under Wine, and reads
// what the terminal shows while the program runs.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "program_runner.h"

namespace converter::testing {

class TerminalRun {
 public:
  // A terminal `columns` wide and `rows` high; by default wide enough that no
  // record wraps. An 80-column one shows the end screen as a console window does.
  explicit TerminalRun(const std::filesystem::path& dir, unsigned short columns = 250, unsigned short rows = 50) {
    std::vector<std::string> command = program_command();
    struct winsize size = {rows, columns, 0, 0};
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::setenv("LANG", "C.UTF-8", 1);  // the terminal shows UTF-8
      std::vector<char*> argv;
      for (std::string& word : command) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  TerminalRun(const TerminalRun&) = delete;
  ~TerminalRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
  }

  // What the terminal has shown so far, without its control sequences and CRs.
  std::string shown() const { return plain(raw_); }

  // Reads the terminal until it shows `text`; false if it does not within `seconds`.
  bool wait_for_screen(std::string_view text, double seconds) {
    return read_until([&] { return shown().find(text) != std::string::npos; }, seconds);
  }

  // Types a key (Enter) into the terminal, which shows it as a line break.
  void press_key() { type("\r"); }
  // Types what a terminal sends for keys: "q", or "\x1bx" for Alt+X.
  void type(std::string_view keys) { (void)::write(terminal_, keys.data(), keys.size()); }

  // Types a key every half second until the program has ended (a key typed
  // before it waits for one does not count), for at most `seconds`; its exit
  // status, or none if it still runs.
  std::optional<int> press_keys_until_exit(double seconds) {
    for (double waited = 0; waited < seconds; waited += 0.5) {
      press_key();
      if (auto status = wait_for_exit(0.5)) return status;
    }
    return std::nullopt;
  }

  // Reads the terminal until the program has ended, for at most `seconds`; its
  // exit status, or none if it still runs.
  std::optional<int> wait_for_exit(double seconds) {
    read_until([&] { return ended(); }, seconds);
    if (!status_) return std::nullopt;
    drain();
    return status_;
  }

 private:
  template <class Done>
  bool read_until(Done done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      read_some(50);
    }
    return true;
  }

  void read_some(int timeout_ms) {
    struct pollfd p = {terminal_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    ssize_t n = ::read(terminal_, buffer, sizeof buffer);
    if (n > 0) raw_.append(buffer, static_cast<size_t>(n));
  }

  void drain() {
    for (size_t before = ~size_t{0}; before != raw_.size();) {
      before = raw_.size();
      read_some(100);
    }
  }

  bool ended() {
    if (status_) return true;
    int wait_status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }
    return status_.has_value();
  }

  // Drops the escape sequences (ESC [ ... letter) and carriage returns a console writes.
  static std::string plain(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
        i += 2;
        while (i < raw.size() && !((raw[i] >= 'A' && raw[i] <= 'Z') || (raw[i] >= 'a' && raw[i] <= 'z'))) ++i;
      } else if (raw[i] != '\r') {
        text += raw[i];
      }
    }
    return text;
  }

  int terminal_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string raw_;
};

}  // namespace converter::testing
