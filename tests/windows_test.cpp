// End-to-end runs of the Windows build under Wine, for what only Windows has: files
// held open by other programs, names in UTF-16, and its own error codes. A small
// Windows program (windows_helper.cpp, named by CONVERTER_TEST_HELPER) does the
// Windows side of each set-up.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_runner.h"

namespace converter::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> helper_command(const std::vector<std::string>& args) {
  std::vector<std::string> command = program_command();
  const char* helper = std::getenv("CONVERTER_TEST_HELPER");
  command.back() = helper ? helper : "";
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Starts the helper in dir with the given pipes as its standard input and output.
pid_t start_helper(const fs::path& dir, const std::vector<std::string>& args, int in_fd, int out_fd) {
  std::vector<std::string> command = helper_command(args);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (in_fd >= 0) ::dup2(in_fd, STDIN_FILENO);
    if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Another program that holds a file open without sharing it, as long as this lives.
class HeldFile {
 public:
  HeldFile(const fs::path& dir, const std::string& name) {
    // Close-on-exec: the helper's end of each pipe reaches it as a standard
    // stream only, so closing release_fd_ is the end of its input.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = start_helper(dir, {"hold", name}, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    release_fd_ = in[1];
    char ready[6] = {};
    held_ = ::read(out[0], ready, 6) == 6 && std::string(ready, 6) == "ready\n";
    ::close(out[0]);
  }
  ~HeldFile() {
    if (release_fd_ >= 0) ::close(release_fd_);
    if (pid_ > 0) wait_for(pid_);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

class WindowsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_windows_program()) GTEST_SKIP() << "for the Windows build";
    ASSERT_NE(std::getenv("CONVERTER_TEST_HELPER"), nullptr);
  }
};

TEST_F(WindowsProgramTest, SummaryHeldOpenByAnotherProgramIsLeftAsItWas) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", joined({lohn_line("1", 1), lohn_line("2", 2), lohn_line("3", 3)}, "\n"));
  write_file(dir / "Lohn_Zusammenfassung_2_3-2024.txt", "old\r\n");
  HeldFile held(dir.path(), "Lohn_Zusammenfassung_2_3-2024.txt");
  ASSERT_TRUE(held.held());

  RunResult result = run_program(dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: IoError occurred\n\nCaused by:\n    Access denied. (os error 5)\n");
  EXPECT_EQ(read_file(dir / "log.txt"), result.out);
  Messages messages = messages_of(result.out);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(Messages(messages.end() - 2, messages.end()),
            (Messages{"Writing to file Lohn_Zusammenfassung_2_3-2024.txt", "    File already exists, overwriting it"}));
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_2_3-2024.txt"), "old\r\n");
  EXPECT_FALSE(fs::exists(dir / "Lohn_Zusammenfassung_2_3-2024.txt.tmp"));
  EXPECT_FALSE(fs::exists(dir / "Lohn_Zusammenfassung_3_3-2024.txt"));
}

TEST_F(WindowsProgramTest, InputHeldOpenIsSkippedWithTheSharingViolation) {
  TempDir dir;
  write_file(dir / "held-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "free-3-2024.txt", lohn_line("1", 2) + "\n");
  HeldFile held(dir.path(), "held-3-2024.txt");
  ASSERT_TRUE(held.held());

  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  Messages messages = messages_of(result.out);
  auto it = std::find(messages.begin(), messages.end(), "Reading file held-3-2024.txt");
  ASSERT_NE(it, messages.end());
  const std::string busy =
      "    Error while reading file, skipping it: Os { code: 32, kind: ResourceBusy, message: \"Sharing violation.\" }";
  EXPECT_EQ(*(it + 1), busy);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), busy), 2);
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 2) + "\r\n");
}

TEST_F(WindowsProgramTest, NamesAreReadAsUtf16AndShownAsUtf8) {
  TempDir dir;
  // "Lohn😀-3-2024.txt" (a surrogate pair) and "Müller-3-2024.txt", made by a Windows program.
  ASSERT_EQ(wait_for(start_helper(dir.path(),
                                  {"create", ".", "004C006F0068006ED83DDE00002D0033002D0032003000320034002E007400780074",
                                   "1^1^01.03.2024^7^31.03.2024^M^B^1,50^^^^^^^^^^EUR"},
                                  -1, -1)),
            0);
  ASSERT_EQ(wait_for(start_helper(dir.path(),
                                  {"create", ".", "004D00FC006C006C00650072002D0033002D0032003000320034002E007400780074",
                                   "1^2^01.03.2024^7^31.03.2024^M^B^2,50^^^^^^^^^^EUR"},
                                  -1, -1)),
            0);
  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  Messages reading = records_starting_with(messages_of(result.out), "Reading file ");
  std::sort(reading.begin(), reading.end());
  EXPECT_EQ(reading, (Messages{"Reading file Lohn\U0001F600-3-2024.txt", "Reading file Lohn\U0001F600-3-2024.txt",
                               "Reading file M\u00FCller-3-2024.txt", "Reading file M\u00FCller-3-2024.txt"}));
  std::string summary = read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt");
  EXPECT_NE(summary.find("1^1^01.03.2024^7^31.03.2024^M^B^1,50^^^^^^^^^^EUR\r\n"), std::string::npos);
  EXPECT_NE(summary.find("1^2^01.03.2024^7^31.03.2024^M^B^2,50^^^^^^^^^^EUR\r\n"), std::string::npos);
}

}  // namespace
}  // namespace converter::testing
