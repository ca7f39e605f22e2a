// Runs the program with a terminal (a Linux pseudo-terminal) for its standard
// streams, as a console window of its own would be to it under Wine, and reads
// what the terminal shows while the program runs.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "program_runner.h"

namespace converter::testing {

// What a terminal shows of the bytes a program wrote to it: the screen at the
// end, the window titles set, and the text written in a colour. It knows the
// sequences Wine's console writes to a terminal: cursor position and movement
// (CSI H, A-D, G, d), erase in line and in display (CSI K, J), colours (CSI m)
// and the window title (OSC 0 and 2); others (the cursor's visibility) change
// nothing shown. Every character takes one column.
class TerminalScreen {
 public:
  // Text written in a colour other than the default: its SGR parameters ("92")
  // and the characters, one run for each stretch of one line in one colour.
  struct Coloured {
    std::string sgr, text;
    bool operator==(const Coloured&) const = default;
    friend void PrintTo(const Coloured& run, std::ostream* out) { *out << "{" << run.sgr << ": \"" << run.text << "\"}"; }
  };

  TerminalScreen(size_t columns, size_t rows)
      : columns_(columns), rows_(rows), cells_(rows, std::vector<std::string>(columns, " ")) {}

  void feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  // The screen's lines, each without trailing blanks and ended by LF, without the empty lines at its end.
  std::string text() const {
    std::vector<std::string> lines;
    for (const auto& row : cells_) {
      std::string line;
      for (const std::string& cell : row) line += cell;
      lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }
  const std::vector<std::string>& titles() const { return titles_; }
  const std::vector<Coloured>& coloured() const { return coloured_; }

 private:
  size_t step(std::string_view bytes, size_t i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') return control_sequence(bytes, i + 2);
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == ']') return operating_system_command(bytes, i + 2);
    if (c >= 0x20) {
      size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
      put(std::string(bytes.substr(i, length)));
      return i + length;
    }
    run_open_ = false;
    if (c == '\x1b') return i + 2;  // ESC and one character
    if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      line_feed();
    } else if (c == '\b') {
      column_ = column_ > 0 ? column_ - 1 : 0;
    }
    return i + 1;
  }

  void put(const std::string& character) {
    if (column_ >= columns_) {
      column_ = 0;
      line_feed();
    }
    cells_[row_][column_++] = character;
    if (sgr_.empty()) return;
    if (!run_open_ || coloured_.back().sgr != sgr_) coloured_.push_back({sgr_, ""});
    coloured_.back().text += character;
    run_open_ = true;
  }

  void line_feed() {
    if (++row_ < rows_) return;
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns_, " ");
    row_ = rows_ - 1;
  }

  size_t control_sequence(std::string_view bytes, size_t i) {
    size_t start = i;
    while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
    if (i >= bytes.size()) return i;
    std::string_view parameters = bytes.substr(start, i - start);
    char final = bytes[i];
    if (parameters.find_first_not_of("0123456789;") != std::string_view::npos) return i + 1;  // "?25l": a mode
    run_open_ = false;
    std::vector<size_t> n;
    for (size_t at = 0; at <= parameters.size();) {
      size_t end = std::min(parameters.find(';', at), parameters.size());
      n.push_back(end > at ? std::stoul(std::string(parameters.substr(at, end - at))) : 0);
      at = end + 1;
    }
    auto at_least_1 = [&](size_t k) { return k < n.size() && n[k] > 0 ? n[k] : size_t{1}; };
    switch (final) {
      case 'H': case 'f':
        row_ = std::min(at_least_1(0), rows_) - 1;
        column_ = std::min(at_least_1(1), columns_) - 1;
        break;
      case 'A': row_ -= std::min(at_least_1(0), row_); break;
      case 'B': row_ = std::min(row_ + at_least_1(0), rows_ - 1); break;
      case 'C': column_ = std::min(column_ + at_least_1(0), columns_ - 1); break;
      case 'D': column_ -= std::min(at_least_1(0), column_); break;
      case 'G': column_ = std::min(at_least_1(0), columns_) - 1; break;
      case 'd': row_ = std::min(at_least_1(0), rows_) - 1; break;
      case 'K': erase(row_, n[0] == 0 ? column_ : 0, row_, n[0] == 1 ? column_ + 1 : columns_); break;
      case 'J':
        if (n[0] == 0) erase(row_, column_, rows_ - 1, columns_);
        if (n[0] == 1) erase(0, 0, row_, column_ + 1);
        if (n[0] >= 2) erase(0, 0, rows_ - 1, columns_);
        break;
      case 'm': sgr_ = parameters == "0" ? "" : std::string(parameters); break;
    }
    return i + 1;
  }

  // From (row, column) to (last_row, end), the end in the last row only.
  void erase(size_t row, size_t column, size_t last_row, size_t end) {
    for (size_t r = row; r <= last_row && r < rows_; ++r) {
      for (size_t c = r == row ? column : 0; c < (r == last_row ? end : columns_) && c < columns_; ++c) cells_[r][c] = " ";
    }
  }

  // Ended by BEL or by ESC \.
  size_t operating_system_command(std::string_view bytes, size_t i) {
    size_t end = i;
    while (end < bytes.size() && bytes[end] != '\a' && bytes[end] != '\x1b') ++end;
    std::string_view command = bytes.substr(i, end - i);
    if (command.starts_with("0;") || command.starts_with("2;")) titles_.emplace_back(command.substr(2));
    return end < bytes.size() && bytes[end] == '\x1b' ? end + 2 : end + 1;
  }

  size_t columns_, rows_;
  std::vector<std::vector<std::string>> cells_;
  size_t row_ = 0, column_ = 0;
  std::string sgr_;  // the colours in force; empty for the default
  bool run_open_ = false;  // the next character continues the last coloured run
  std::vector<std::string> titles_;
  std::vector<Coloured> coloured_;
};

class TerminalRun {
 public:
  // A terminal `columns` wide and `rows` high; by default wide enough that no
  // record wraps. An 80-column one shows the end screen as a console window does.
  explicit TerminalRun(const std::filesystem::path& dir, unsigned short columns = 250, unsigned short rows = 50)
      : TerminalRun(dir, program_command(), columns, rows) {}
  // Another command (a Windows one through the launcher) in such a terminal.
  TerminalRun(const std::filesystem::path& dir, std::vector<std::string> command, unsigned short columns,
              unsigned short rows)
      : columns_(columns), rows_(rows) {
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
  // The bytes the terminal got so far, its control sequences included.
  const std::string& raw() const { return raw_; }

  // The terminal's screen as it is now, and what was written to it so far.
  TerminalScreen screen() const {
    TerminalScreen screen(columns_, rows_);
    screen.feed(raw_);
    return screen;
  }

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

  // Drops the escape sequences (ESC [ ... letter), the window titles (ESC ] ...
  // BEL) and the carriage returns a console writes.
  static std::string plain(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
        i += 2;
        while (i < raw.size() && !((raw[i] >= 'A' && raw[i] <= 'Z') || (raw[i] >= 'a' && raw[i] <= 'z'))) ++i;
      } else if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == ']') {
        i += 2;
        while (i < raw.size() && raw[i] != '\a' && raw[i] != '\x1b') ++i;
        if (i < raw.size() && raw[i] == '\x1b') ++i;  // ESC \ ends it too
      } else if (raw[i] != '\r') {
        text += raw[i];
      }
    }
    return text;
  }

  size_t columns_, rows_;
  int terminal_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string raw_;
};

}  // namespace converter::testing
