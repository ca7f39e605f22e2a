// End-to-end runs of the Windows build under Wine, for what only Windows has: files
// held open by other programs, names in UTF-16, and its own error codes. A small
// Windows program (windows_helper.cpp, named by CONVERTER_TEST_HELPER) does the
// Windows side of each set-up.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "shell_link.h"
#include "terminal.h"
#include "util/columns.h"

namespace converter::testing {
namespace {

namespace fs = std::filesystem;

// A Windows program (the helper, "cmd", "reg", ...) with its arguments, started
// through the launcher as the converter under test is.
std::vector<std::string> windows_command(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> command = program_command();
  command.back() = program;
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::vector<std::string> helper_command(const std::vector<std::string>& args) {
  const char* helper = std::getenv("CONVERTER_TEST_HELPER");
  return windows_command(helper ? helper : "", args);
}

// Starts a command in dir with the given pipes as its standard input and output.
pid_t start_in(const fs::path& dir, std::vector<std::string> command, int in_fd, int out_fd) {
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

pid_t start_helper(const fs::path& dir, const std::vector<std::string>& args, int in_fd, int out_fd) {
  return start_in(dir, helper_command(args), in_fd, out_fd);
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
  ~HeldFile() { release(); }
  bool held() const { return held_; }
  // Closes the file and waits until the helper has ended.
  void release() {
    if (release_fd_ >= 0) ::close(release_fd_);
    release_fd_ = -1;
    if (pid_ > 0) wait_for(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

// What a command run in dir wrote to its standard output, and its exit status.
struct Output {
  std::string text;
  int status = -1;
};

Output output_of(const fs::path& dir, const std::vector<std::string>& command) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // "pause" in a script ends at once
  pid_t pid = start_in(dir, command, in, out[1]);
  ::close(in);
  ::close(out[1]);
  Output output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  output.status = wait_for(pid);
  return output;
}

// What the helper writes to its standard output.
std::string helper_output(const fs::path& dir, const std::vector<std::string>& args) {
  return output_of(dir, helper_command(args)).text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An export of three clients, and an old summary of the second.
void write_three_clients(const fs::path& dir) {
  write_file(dir / "Lohnexport-3-2024.txt", joined({lohn_line("1", 1), lohn_line("2", 2), lohn_line("3", 3)}, "\n"));
  write_file(dir / "Lohn_Zusammenfassung_2_3-2024.txt", "old\r\n");
}

// Two exports of one client and period, the first to be held by another program.
void write_held_and_free_export(const fs::path& dir) {
  write_file(dir / "held-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "free-3-2024.txt", lohn_line("1", 2) + "\n");
}

// Runs the program while another program holds `name` open, and lets go of it
// 300 ms after the program has written `text`.
RunResult run_letting_go(const fs::path& dir, const std::string& name, std::string_view text) {
  HeldFile held(dir, name);
  EXPECT_TRUE(held.held());
  ProgramRun run(dir);
  EXPECT_TRUE(run.wait_for_output(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  held.release();
  return run.wait();
}

// Runs the program while another program holds `name` open for the whole run;
// the run tries the file for about 2 s, and waits no longer than a run may.
RunResult run_while_held(const fs::path& dir, const std::string& name) {
  HeldFile held(dir, name);
  EXPECT_TRUE(held.held());
  auto start = std::chrono::steady_clock::now();
  RunResult result = run_program(dir);
  double seconds = seconds_since(start);
  EXPECT_GE(seconds, 2.0) << "a held file is tried for about 2 s";
  EXPECT_LT(seconds, 12.0) << "and not for longer than the run may wait";
  return result;
}

class WindowsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_windows_program()) GTEST_SKIP() << "for the Windows build";
    ASSERT_NE(std::getenv("CONVERTER_TEST_HELPER"), nullptr);
  }
};

TEST_F(WindowsProgramTest, SummaryHeldOpenByAnotherProgramIsLeftAsItWas) {
  TempDir dir;
  write_three_clients(dir.path());
  RunResult result = run_while_held(dir.path(), "Lohn_Zusammenfassung_2_3-2024.txt");
  expect_failed_write(result, dir.path(), "Access denied. (os error 5)",
                      {"Writing to file Lohn_Zusammenfassung_2_3-2024.txt", "    File already exists, overwriting it"});
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_2_3-2024.txt"), "old\r\n");
  EXPECT_FALSE(fs::exists(dir / "Lohn_Zusammenfassung_2_3-2024.txt.tmp"));
  EXPECT_FALSE(fs::exists(dir / "Lohn_Zusammenfassung_3_3-2024.txt"));
}

TEST_F(WindowsProgramTest, SummaryHeldForAMomentIsReplacedOnceLetGo) {
  TempDir dir;
  write_three_clients(dir.path());
  RunResult result = run_letting_go(dir.path(), "Lohn_Zusammenfassung_2_3-2024.txt",
                                    "Writing to file Lohn_Zusammenfassung_2_3-2024.txt\n");

  expect_completed(result, dir.path());
  for (int client : {1, 2, 3}) {
    std::string name = "Lohn_Zusammenfassung_" + std::to_string(client) + "_3-2024.txt";
    EXPECT_EQ(read_file(dir / name), lohn_line(std::to_string(client), client) + "\r\n") << name;
  }
  EXPECT_FALSE(fs::exists(dir / "Lohn_Zusammenfassung_2_3-2024.txt.tmp"));
  // Nothing in the log tells of the wait.
  Messages messages = messages_of(result.out);
  auto writing = std::find(messages.begin(), messages.end(), "#### Writing files:");
  ASSERT_NE(writing, messages.end());
  EXPECT_EQ(Messages(writing, writing + 8),
            (Messages{"#### Writing files:", "Writing to file Lohn_Zusammenfassung_1_3-2024.txt", "    Wrote 1 entries",
                      "Writing to file Lohn_Zusammenfassung_2_3-2024.txt", "    File already exists, overwriting it",
                      "    Wrote 1 entries", "Writing to file Lohn_Zusammenfassung_3_3-2024.txt",
                      "    Wrote 1 entries"}));
}

TEST_F(WindowsProgramTest, InputHeldForAMomentIsReadOnceLetGo) {
  TempDir dir;
  write_held_and_free_export(dir.path());
  RunResult result = run_letting_go(dir.path(), "held-3-2024.txt", "#### Reading files:\n");

  expect_completed(result, dir.path());
  EXPECT_EQ(records_starting_with(messages_of(result.out), "    Error while reading file, skipping it: Os"), Messages{});
  std::string summary = read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt");
  EXPECT_NE(summary.find(lohn_line("1", 1) + "\r\n"), std::string::npos);
  EXPECT_NE(summary.find(lohn_line("1", 2) + "\r\n"), std::string::npos);
}

TEST_F(WindowsProgramTest, InputHeldOpenIsSkippedWithTheSharingViolation) {
  TempDir dir;
  write_held_and_free_export(dir.path());
  RunResult result = run_while_held(dir.path(), "held-3-2024.txt");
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

// Several exports held at once: the reading goes as one that reads a file after
// the other, whatever it did ahead. The five first in the walk's order, held for
// the whole run, spend the run's 10 s of waiting in their turns, 2 s each; the
// last, let go of after 5 s, is then read in its turn. (Work ahead that waited
// would spend those 10 s on all six at once, and refuse the last as held.)
TEST_F(WindowsProgramTest, ExportsHeldAtOnceAreWaitedForInTheWalksOrder) {
  TempDir dir;
  for (int n = 1; n <= 6; ++n) write_file(dir / ("e" + std::to_string(n) + "-3-2024.txt"), lohn_line("1", n) + "\n");
  std::vector<std::string> order;  // the walk's, as a first run's log shows it
  for (const std::string& record : records_starting_with(messages_of(run_program(dir.path()).out), "Reading file ")) {
    if (order.size() < 6) order.push_back(record.substr(std::string("Reading file ").size()));
  }
  ASSERT_EQ(order.size(), 6u);
  for (const std::string& name : listing(dir.path())) {
    if (std::find(order.begin(), order.end(), name) == order.end()) fs::remove(dir / name);
  }
  std::vector<std::unique_ptr<HeldFile>> held;
  for (const std::string& name : order) {
    held.push_back(std::make_unique<HeldFile>(dir.path(), name));
    ASSERT_TRUE(held.back()->held()) << name;
  }
  auto start = std::chrono::steady_clock::now();
  ProgramRun run(dir.path());
  ASSERT_TRUE(run.wait_for_output("#### Reading files:\n"));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  held.back()->release();
  RunResult result = run.wait();
  const double seconds = seconds_since(start);

  expect_completed(result, dir.path());
  const std::string busy =
      "    Error while reading file, skipping it: Os { code: 32, kind: ResourceBusy, message: \"Sharing violation.\" }";
  Messages expected;  // the error, and the refusal that names it
  for (size_t i = 0; i < 5; ++i) expected.insert(expected.end(), {"Reading file " + order[i], busy, busy});
  expected.insert(expected.end(), {"Reading file " + order[5], "    Found 1 entries"});
  EXPECT_EQ(records_after(messages_of(result.out), "#### Reading files:", expected.size()), expected);
  const int last = order.back()[1] - '0';
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", last) + "\r\n");
  EXPECT_GE(seconds, 10.0) << "the five held ones waited 2 s each";
  EXPECT_LT(seconds, 30.0);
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

TEST_F(WindowsProgramTest, AConsoleShowsTheRecordsAsCharacters) {
  TempDir dir;
  const std::string line = "1^1^01.03.2024^7^31.03.2024 M\u00E4rz^M\u00FCller^Brutto^1,50^^^^^^^^^^EUR";
  write_file(dir / "M\u00FCller-3-2024.txt", line + "\n");
  TerminalRun run(dir.path());
  ASSERT_TRUE(run.wait_for_screen("Dieses Fenster", 60));
  ASSERT_EQ(run.press_keys_until_exit(30), 0);
  std::string shown = run.shown();
  EXPECT_NE(shown.find("Reading file M\u00FCller-3-2024.txt"), std::string::npos) << shown;
  // The log keeps its bytes: UTF-8, LF alone, whatever the console did with the lines.
  std::string log = read_file(dir / "log.txt");
  Messages messages = messages_of(log);
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Reading file M\u00FCller-3-2024.txt"), messages.end()) << log;
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), line + "\r\n");
}

TEST_F(WindowsProgramTest, TheExeCarriesItsVersionAndManifest) {
  TempDir dir;
  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  const std::string start = messages_of(result.out).at(0);
  const std::string lead = "Starting vanto CSS eGecko Lohn converter (version ";
  ASSERT_TRUE(start.starts_with(lead) && start.ends_with(")")) << start;
  const std::string version = start.substr(lead.size(), start.size() - lead.size() - 1);

  std::string resources = helper_output(dir.path(), {"resources", program_command().back()});
  EXPECT_NE(resources.find("FileVersion=" + version + "\n"), std::string::npos) << resources;
  EXPECT_NE(resources.find("ProductVersion=" + version + "\n"), std::string::npos) << resources;
  EXPECT_NE(resources.find("OriginalFilename=vanto_converter_css_egecko.exe\n"), std::string::npos) << resources;
  EXPECT_NE(resources.find("ProductName=vanto Converter CSS eGecko\n"), std::string::npos) << resources;
  EXPECT_NE(resources.find("FileDescription=Fasst "), std::string::npos) << resources;
  auto manifest = resources.find("Manifest:\n");
  ASSERT_NE(manifest, std::string::npos) << resources;
  std::string text = resources.substr(manifest);
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
  EXPECT_NE(text.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find(">true</longPathAware>"), std::string::npos) << text;
}

// The right-click entry's launcher, built beside the helper.
fs::path launcher() {
  const char* helper = std::getenv("CONVERTER_TEST_HELPER");
  return fs::path(helper ? helper : "").parent_path() / "Exporte-zusammenfassen.exe";
}

TEST_F(WindowsProgramTest, BothProgramsCarryTheIconAndTheProductName) {
  TempDir dir;
  for (const fs::path& exe : {fs::path(program_command().back()), launcher()}) {
    std::string resources = helper_output(dir.path(), {"resources", exe.string()});
    EXPECT_NE(resources.find("Icon sizes: 16 24 32 48 256\n"), std::string::npos) << exe << "\n" << resources;
    EXPECT_NE(resources.find("ProductName=vanto Converter CSS eGecko\n"), std::string::npos) << resources;
  }
}

// The end screen in what the terminal showed: from its first line to the end.
std::string end_screen_in(const std::string& shown) {
  for (std::string_view first : {"\nNicht einlesen – ", "\nBitte prüfen: ", "\nFertig – "}) {
    if (auto at = shown.find(first); at != std::string::npos) return shown.substr(at + 1);
  }
  return "(no end screen in: " + shown + ")";
}

// Runs the program on a terminal until its end screen asks for a key, checks that
// it then stays open for `open_seconds`, presses a key and expects `status`.
// Returns what the terminal showed before the key.
std::string shown_until_key(const fs::path& dir, int status, double open_seconds = 0) {
  TerminalRun run(dir, 80);
  EXPECT_TRUE(run.wait_for_screen("Zum Schließen eine beliebige Taste drücken.\n", 60)) << run.shown();
  if (open_seconds > 0) {
    EXPECT_FALSE(run.wait_for_exit(open_seconds).has_value()) << "closed without a key";
  }
  std::string shown = run.shown();  // before the terminal echoes the key
  EXPECT_EQ(run.press_keys_until_exit(30), status);
  return shown;
}

TEST_F(WindowsProgramTest, ACleanRunInAWindowOfItsOwnSaysWhatItWroteAndClosesByItself) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", joined({lohn_line("1", 1), lohn_line("2", 2)}, "\n"));
  write_file(dir / "048274_03.2024_Fehlzeiten.txt", fehl_line(1) + "\n");
  TerminalRun run(dir.path(), 80);
  ASSERT_TRUE(run.wait_for_screen("Dieses Fenster schließt sich in 5 Sekunden.\n", 60)) << run.shown();
  auto shown_at = std::chrono::steady_clock::now();
  ASSERT_EQ(run.wait_for_exit(15), 0) << "closes by itself";
  EXPECT_GE(seconds_since(shown_at), 4.0);
  EXPECT_EQ(end_screen_in(run.shown()),
            "Fertig – Sie können die Zusammenfassungen einlesen.\n"
            "Geschrieben: 2 Lohn-Zusammenfassungen, 1 Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: 1 Lohn-Export, 1 Fehlzeiten-Export.\n"
            "\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n"
            "\n"
            "Dieses Fenster schließt sich in 5 Sekunden.\n");
  EXPECT_EQ(read_file(dir / "log.txt").find("Fertig"), std::string::npos) << "the log keeps its records alone";
}

TEST_F(WindowsProgramTest, AnEndScreenListsWhatWasNotTakenAndWaitsForAKey) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  fs::create_directory(dir / "April");
  write_file(dir / "April" / "Lohnexport-4-2024.txt", lohn_line("1", 1) + "\nkeine Lohnzeile\n");
  write_file(dir / "048274_03.2024_Fehlzeiten.txt", "1^Urlaub^04.03.2024^08.03.2024^ganzt\xE4gig\n");  // Latin-1
  write_file(dir / "Lohnexport-03-2024.txt", lohn_line("1", 2) + "\n");  // a month with a leading zero
  write_file(dir / "Notizen.txt", "");
  EXPECT_EQ(end_screen_in(shown_until_key(dir.path(), 0, 7)),
            "Nicht einlesen – ein Export fehlt, ein Export hat einen falschen Namen u. a.\n"
            "Geschrieben: 1 Lohn-Zusammenfassung, keine Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: 1 Lohn-Export, kein Fehlzeiten-Export.\n"
            "\n"
            "Nicht übernommen – ihre Zeilen fehlen in den Zusammenfassungen:\n"
            "  April\\Lohnexport-4-2024.txt – Zeile 2 ist ungültig\n"
            "\n"
            "Falscher Name – ihre Zeilen fehlen in den Zusammenfassungen; umbenennen und neu\n"
            "starten:\n"
            // Lohnexport-3-2024.txt is taken: renamed so, it would replace it; nor is it given as the example.
            "  Lohnexport-03-2024.txt\n"
            "    Zeilen eines Lohn-Exports – umbenennen nach dem Muster\n"
            "    <Text>-<M>-<JJJJ>.txt, z. B. Lohnexport_2-3-2024.txt\n"
            "\n"
            "Mit einem anderen Programm gespeichert – ihre Zeilen fehlen in den\n"
            "Zusammenfassungen; neu exportieren, nicht in Excel oder im Editor speichern,\n"
            "und neu starten:\n"
            "  048274_03.2024_Fehlzeiten.txt\n"
            "    Zeilen eines Fehlzeiten-Exports, mit einem anderen Programm gespeichert\n"
            "    (Codierung „ANSI“) – neu exportieren\n"
            "\n"
            "Nicht beachtet – keine Exporte:\n"
            "  Notizen.txt – keine Zeile eines Exports\n"
            "\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n"
            "\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
}

TEST_F(WindowsProgramTest, AFailedRunInAWindowOfItsOwnSaysWhichSummaryKeptItsOldState) {
  TempDir dir;
  write_three_clients(dir.path());
  HeldFile held(dir.path(), "Lohn_Zusammenfassung_2_3-2024.txt");
  ASSERT_TRUE(held.held());
  std::string shown = shown_until_key(dir.path(), 1);
  EXPECT_EQ(end_screen_in(shown),
            "Nicht einlesen – das Programm wurde abgebrochen.\n"
            "Die Zusammenfassung Lohn_Zusammenfassung_2_3-2024.txt konnte nicht geschrieben\n"
            "werden: Zugriff verweigert – vielleicht in Excel geöffnet: dort schließen und\n"
            "neu starten; sonst fehlt eine Berechtigung, oder der überwachte Ordnerzugriff\n"
            "von Windows sperrt das Programm – die IT fragen.\n"
            "Die Fehlzeiten-Exporte wurden nicht bearbeitet.\n"
            "Bitte die Ursache beheben und das Programm noch einmal starten; bis dahin keine\n"
            "Zusammenfassung aus diesem Ordner einlesen.\n"
            "Vor dem Abbruch geschrieben: 1 Lohn-Zusammenfassung.\n"
            "Übernommen: 1 Lohn-Export.\n"
            "\n"
            "Nicht einlesen – diese Zusammenfassungen hat das Programm diesmal nicht\n"
            "geschrieben:\n"
            "  Lohn_Zusammenfassung_2_3-2024.txt\n"
            "\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n"
            "\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
  // The report on standard error, which is the same window, came first (the
  // screen then stands alone, as TheEndScreenStandsAlone... shows).
  size_t report = shown.find("Error: IoError occurred\n\nCaused by:\n    Access denied. (os error 5)\n");
  EXPECT_LT(report, shown.rfind("\nNicht einlesen – das Programm wurde abgebrochen.\n")) << shown;
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_2_3-2024.txt"), "old\r\n");
}

// A folder with the mistakes that lead to a wrong import: an export copied into
// a subfolder, last month's summary, an export saved as .TXT and a Fehlzeiten
// export under a Lohn name.
void write_folder_with_mistakes(const fs::path& dir) {
  write_file(dir / "Lohnexport-3-2024.txt", joined({lohn_line("1", 1), lohn_line("2", 2)}, "\n"));
  write_file(dir / "alt" / "Lohnexport-3-2024.txt", joined({lohn_line("1", 1), lohn_line("2", 2)}, "\r\n"));
  write_file(dir / "Lohn_Zusammenfassung_1_2-2024.txt", "last month\r\n");
  write_file(dir / "048274_03.2024_Fehlzeiten.TXT", fehl_line(1) + "\n");
  write_file(dir / "048274-3-2024.txt", fehl_line(2) + "\n");
}

TEST_F(WindowsProgramTest, AnEndScreenNamesTheFolderMistakesAndChangesNothingElse) {
  TempDir with_screen, without;
  write_folder_with_mistakes(with_screen.path());
  write_folder_with_mistakes(without.path());
  EXPECT_EQ(end_screen_in(shown_until_key(with_screen.path(), 0, 6)),
            "Nicht einlesen – 2 Exporte haben einen falschen Namen und doppelte Zeilen.\n"
            "Geschrieben: 2 Lohn-Zusammenfassungen, keine Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: 2 Lohn-Exporte, kein Fehlzeiten-Export.\n"
            "\n"
            "Falscher Name – ihre Zeilen fehlen in den Zusammenfassungen; umbenennen und neu\n"
            "starten:\n"
            "  048274-3-2024.txt\n"
            "    Zeilen eines Fehlzeiten-Exports, aber ein Name für Lohn – umbenennen nach\n"
            "    dem Muster <Mandantennummer>_<MM>.<JJJJ>_<Text>.txt, z. B.\n"
            "    048274_03.2024_Fehlzeiten_2.txt\n"
            "  048274_03.2024_Fehlzeiten.TXT – umbenennen in 048274_03.2024_Fehlzeiten.txt\n"
            "\n"
            "Doppelt – gleiche Zeilen in zwei Exporten, sie stehen zweimal in den\n"
            "Zusammenfassungen; den überzähligen Export aus dem Ordner nehmen und neu\n"
            "starten:\n"
            "  Lohnexport-3-2024.txt und alt\\Lohnexport-3-2024.txt – 2 gleiche Zeilen\n"
            "\n"
            "Alte Zusammenfassungen – zu ihnen lag diesmal kein Export vor: schon\n"
            "eingelesen? Dann aus dem Ordner nehmen:\n"
            "  Lohn_Zusammenfassung_1_2-2024.txt\n"
            "\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n"
            "\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
  // The same folder without an end screen: the same records and summaries.
  RunResult plain = run_program(without.path());
  expect_completed(plain, without.path());
  EXPECT_EQ(messages_of(read_file(with_screen / "log.txt")), messages_of(plain.out));
  EXPECT_EQ(listing(with_screen.path()), listing(without.path()));
  for (const std::string& name : listing(without.path())) {
    if (name != "log.txt" && !fs::is_directory(without / name)) {
      EXPECT_EQ(read_file(with_screen / name), read_file(without / name)) << name;
    }
  }
}

// Every line of the end screen fits an 80-column window.
void expect_lines_fit(const std::string& screen) {
  for (size_t start = 0, end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = screen.substr(start, end - start);
    EXPECT_LT(util::columns(line), 80u) << line;
  }
}

// A Lohn line of client 1 with its first and second date.
std::string lohn_of(const char* first, const char* second, int n) {
  return "1^" + std::to_string(n) + "^" + first + "^7^" + second + "^M^B^1,50^^^^^^^^^^EUR";
}

// The folders a clerk meets, each with the verdict and the names its end screen gives.
TEST_F(WindowsProgramTest, TheEndScreenSaysWhetherToImportForTheClerksFolders) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    int status;
    std::string verdict;
    std::string names;
  };
  const Case cases[] = {
      {"an older export in alt\\ sharing a line",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n" + lohn_line("1", 2) + "\n");
         write_file(dir / "alt" / "Erstexport-3-2024.txt", lohn_line("1", 2) + "\r\n");
       },
       0, "Nicht einlesen – doppelte Zeilen.",
       "  Lohnexport-3-2024.txt und alt\\Erstexport-3-2024.txt – 1 gleiche Zeile\n"},
      {"a Lohn export with another month's lines",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt",
                    lohn_of("01.04.2024", "30.04.2024", 1) + "\n" + lohn_of("01.04.2024", "30.04.2024", 2) + "\n");
       },
       0, "Nicht einlesen – Zeilen eines anderen Monats.",
       "  Lohn_Zusammenfassung_1_3-2024.txt\n    keine Zeile für 03.2024, nur für 04.2024 (aus Lohnexport-3-2024.txt)\n"},
      {"an export with a zero-padded month beside an empty one",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-03-2024.txt", lohn_line("1", 1) + "\n");
         write_file(dir / "051234" / "Lohnexport-3-2024.txt", "");
       },
       0, "Nicht einlesen – ein Export hat einen falschen Namen.",
       "  Lohnexport-03-2024.txt – umbenennen in Lohnexport-3-2024.txt\n"},
      {"an export with a byte-order mark",
       [](const fs::path& dir) { write_file(dir / "Lohnexport-3-2024.txt", "\xEF\xBB\xBF" + lohn_line("1", 1) + "\n"); },
       0, "Nicht einlesen – ein Export fehlt.", "(eine Byte-Order-Mark)"},
      {"the same export deep in the client's folders",
       [](const fs::path& dir) {
         fs::path client = dir / "Mandant_048274_Baeckerei_Schmidt_GmbH";
         write_file(client / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
         write_file(client / "Korrekturlauf_vom_05.04.2024" / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
       },
       0, "Nicht einlesen – doppelte Zeilen.",
       "  Mandant_048274_Baeckerei_Schmidt_GmbH\\Korrekturlauf_vom_05.04.2024\\\n"
       "    Lohnexport-3-2024.txt und\n"},
      {"last month's export in alt\\ and an empty Lohn export",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
         write_file(dir / "alt" / "Lohnexport-2-2024.txt", lohn_of("01.02.2024", "29.02.2024", 1) + "\n");
         write_file(dir / "051234" / "Lohnexport-3-2024.txt", "");
       },
       0, "Bitte prüfen: mehrere Monate im Ordner und ein Export ist leer.",
       "Übernommen: 3 Lohn-Exporte (davon 1 leer), kein Fehlzeiten-Export.\n"},
      {"the stop beside an old summary",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n" + lohn_line("2", 2) + "\n");
         write_file(dir / "Lohn_Zusammenfassung_1_2-2024.txt", "last month\r\n");
         fs::create_directories(dir / "Lohn_Zusammenfassung_2_3-2024.txt");  // a folder in its place
       },
       1, "Nicht einlesen – das Programm wurde abgebrochen.",
       "Bitte die Ursache beheben und das Programm noch einmal starten; bis dahin keine\n"
       "Zusammenfassung aus diesem Ordner einlesen.\n"
       "Vor dem Abbruch geschrieben: 1 Lohn-Zusammenfassung.\n"
       "Übernommen: 1 Lohn-Export.\n\n"
       "Nicht einlesen – diese Zusammenfassungen hat das Programm diesmal nicht\n"
       "geschrieben:\n"
       "  Lohn_Zusammenfassung_1_2-2024.txt\n\n"},
      {"a client's export opened in Excel and saved with Ctrl+S",
       [](const fs::path& dir) {
         write_file(dir / "048274" / "Lohnexport-3-2024.txt", lohn_line("048274", 1) + "\n");
         // Tabs, Windows-1252, 51234 for 051234, 1002 for 1002,50.
         write_file(dir / "051234" / "Lohnexport-3-2024.txt",
                    "51234\t2\t01.03.2024\t7\t31.03.2024 M\xE4r\tM\xFCller\tBrutto\t1002,5\t\t\t\t\t\t\t\t\t\tEUR\r\n");
       },
       0, "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       "  051234\\Lohnexport-3-2024.txt\n"
       "    Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert, wohl mit\n"
       "    Excel (Tabulatoren statt ^, Codierung „ANSI“) – neu exportieren\n"},
      {"an export the editor saved as Unicode, beside Excel's .csv of the other",
       [](const fs::path& dir) {
         write_file(dir / "048274" / "Lohnexport-3-2024.txt", lohn_line("048274", 1) + "\n");
         write_file(dir / "048274" / "Lohnexport-3-2024.csv",
                    "48274;1;01.03.2024;7;31.03.2024 M\xE4r;M\xFCller;Brutto;1001,5;;;;;;;;;;EUR\r\n");
         std::string unicode = "\xFF\xFE";
         for (char c : std::string_view("051234^2^01.03.2024^7^31.03.2024^Brutto^1,50^^^^^^^^^^^EUR\r\n")) {
           unicode += {c, '\0'};
         }
         write_file(dir / "051234" / "Lohnexport-3-2024.txt", unicode);
       },
       0, "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       "  051234\\Lohnexport-3-2024.txt\n"
       "    Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert, wohl mit\n"
       "    dem Editor (Codierung „Unicode“) – neu exportieren\n"
       "\n"
       "Nicht beachtet – keine Exporte:\n"
       "  048274\\Lohnexport-3-2024.csv – neben 048274\\Lohnexport-3-2024.txt\n"},
      {"a download not finished beside its empty export",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", "");
         write_file(dir / "Lohnexport-3-2024.txt.part", lohn_line("1", 1) + "\n" + lohn_line("1", 2).substr(0, 30));
       },
       0, "Nicht einlesen – ein Download ist nicht fertig.",
       "  Lohnexport-3-2024.txt.part – Zeilen eines Lohn-Exports\n"},
      {"one Fehlzeiten export under two clients' numbers",
       [](const fs::path& dir) {
         write_file(dir / "1" / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n" + lohn_line("1", 2) + "\n");
         write_file(dir / "2" / "Lohnexport-3-2024.txt", lohn_line("2", 7) + "\n");
         write_file(dir / "1" / "1_03.2024_Fehlzeiten.txt", fehl_line(1) + "\n" + fehl_line(2) + "\n");
         write_file(dir / "2" / "2_03.2024_Fehlzeiten.txt", fehl_line(1) + "\n" + fehl_line(2) + "\n");
       },
       0, "Bitte prüfen: ein Export unter zwei Mandantennummern.",
       "  1\\1_03.2024_Fehlzeiten.txt und 2\\2_03.2024_Fehlzeiten.txt\n"
       "    mit Mitarbeitern, denen 2 keinen Lohn zahlt\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir.path());
    std::string screen = end_screen_in(shown_until_key(dir.path(), c.status, 6));
    EXPECT_TRUE(screen.starts_with(c.verdict + "\n")) << c.what << "\n" << screen;
    EXPECT_NE(screen.find(c.names), std::string::npos) << c.what << "\n" << screen;
    expect_lines_fit(screen);
    std::printf("The end screen of %s, as the terminal showed it:\n%s\n", c.what, screen.c_str());
  }
}

// Shortcuts, recycle bins and exports saved again, as they lie on a PC: the
// first line of each folder, and the names it gives.
TEST_F(WindowsProgramTest, ShortcutsRecycleBinsAndExportsSavedAgainGetTheirFirstLine) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    std::string verdict;
    std::vector<std::string> says, says_not;
  };
  const Case cases[] = {
      {"a desktop: shortcuts to programs, a web page and into the folder itself, a deleted export",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
         ShellLink program;
         program.local_base_path = "C:\\Program Files\\Lohn\\lohn.exe";
         write_file(dir / "Lohnprogramm.lnk", program.bytes());
         write_file(dir / "Steuerbüro.url", "[InternetShortcut]\r\nURL=https://www.example.org/\r\n");
         ShellLink inside;  // by its full path, as Wine names this folder (Z: is /)
         inside.local_base_path = "Z:" + (dir / "Exporte").string();
         std::replace(inside.local_base_path.begin(), inside.local_base_path.end(), '/', '\\');
         inside.attributes = 0x10;
         write_file(dir / "Exporte.lnk", inside.bytes());
         write_file(dir / "Exporte" / "048274_03.2024_Fehlzeiten.txt", fehl_line(1) + "\n");
         write_file(dir / "$RECYCLE.BIN" / "S-1-5-21-1001" / "$RA1B2C3.txt", lohn_line("2", 1) + "\n");
       },
       "Fertig – Sie können die Zusammenfassungen einlesen.",
       {"  Exporte.lnk – eine Verknüpfung in diesen Ordner, dort schon gelesen\n",
        "Übernommen: 1 Lohn-Export, 1 Fehlzeiten-Export.\n"},
       {"Lohnprogramm.lnk", "Steuerbüro.url", "RECYCLE"}},
      {"a shortcut to a share's folder of exports, a Mac's recycle bin",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
         ShellLink share;
         share.net_name = "\\\\server\\lohn";
         share.common_path_suffix = "051234";
         share.attributes = 0x10;
         write_file(dir / "Exporte 051234.lnk", share.bytes());
         write_file(dir / ".Trashes" / "501" / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
       },
       "Bitte prüfen: eine Datei wurde nicht gelesen.",
       {"  Exporte 051234.lnk\n    eine Verknüpfung auf den Ordner \\\\server\\lohn\\051234: die Exporte selbst in\n"
        "    diesen Ordner legen\n"},
       {"doppelte", ".Trashes"}},
      {"an export saved again with TT.MM.JJ dates, an export named Zusammenfassung",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
         write_file(dir / "051234" / "Lohnexport-3-2024.txt", "2^1^01.03.24^7^31.03.24^M^B^1,50^^^^^^^^^^EUR\r\n");
         write_file(dir / "Lohnexport Zusammenfassung Filialen-3-2024.txt", lohn_line("3", 1) + "\n");
       },
       "Nicht einlesen – ein Export hat einen falschen Namen u. a.",
       {"Mit einem anderen Programm gespeichert – ihre Zeilen fehlen in den\n",
        "  051234\\Lohnexport-3-2024.txt\n    Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert (in Zeile\n"
        "    1 das Datum als TT.MM.JJ statt TT.MM.JJJJ) – neu exportieren\n",
        "umbenennen in Lohnexport\n    Filialen-3-2024.txt\n"},
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir.path());
    std::string screen;
    if (c.verdict.starts_with("Fertig")) {
      TerminalRun run(dir.path(), 80);
      EXPECT_TRUE(run.wait_for_screen("Dieses Fenster schließt sich in 5 Sekunden.\n", 60)) << run.shown();
      EXPECT_EQ(run.wait_for_exit(15), 0) << c.what;
      screen = end_screen_in(run.shown());
    } else {
      screen = end_screen_in(shown_until_key(dir.path(), 0));
    }
    EXPECT_TRUE(screen.starts_with(c.verdict + "\n")) << c.what << "\n" << screen;
    for (const std::string& said : c.says) EXPECT_NE(screen.find(said), std::string::npos) << c.what << ": " << said << "\n" << screen;
    for (const std::string& said : c.says_not) EXPECT_EQ(screen.find(said), std::string::npos) << c.what << ": " << said;
    expect_lines_fit(screen);
    std::printf("The end screen of %s, as the terminal showed it:\n%s\n", c.what, screen.c_str());
  }
}

// Shortcuts as Wine's shell saves them (IShellLinkW, IPersistFile), beside an
// export: to a program, to a folder elsewhere, and to a folder in the folder itself.
TEST_F(WindowsProgramTest, ShortcutsTheShellSavedAreJudgedByTheirTargets) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "Exporte" / "048274_03.2024_Fehlzeiten.txt", fehl_line(1) + "\n");
  std::string here = "Z:" + dir.path().string();  // as Wine names the folder (Z: is /)
  std::replace(here.begin(), here.end(), '/', '\\');
  for (const auto& [link, target] : std::initializer_list<std::pair<std::string, std::string>>{
           {"Editor.lnk", "C:\\windows\\notepad.exe"},
           {"Öffentlich.lnk", "C:\\users\\Public"},
           {"Exporte.lnk", here + "\\Exporte"}}) {
    ASSERT_EQ(output_of(dir.path(), helper_command({"shortcut", here + "\\" + link, target})).status, 0) << link;
    ASSERT_TRUE(fs::exists(dir / link)) << link;
  }
  std::string screen = end_screen_in(shown_until_key(dir.path(), 0));
  EXPECT_TRUE(screen.starts_with("Bitte prüfen: eine Datei wurde nicht gelesen.\n")) << screen;
  EXPECT_NE(screen.find("  Öffentlich.lnk\n    eine Verknüpfung auf C:\\users\\Public: die Exporte selbst in diesen Ordner\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("  Exporte.lnk – eine Verknüpfung in diesen Ordner, dort schon gelesen\n"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Editor.lnk"), std::string::npos) << screen;
  expect_lines_fit(screen);
  std::printf("The end screen of shortcuts Wine's shell saved, as the terminal showed it:\n%s\n", screen.c_str());
}

// Beside them, what a Mac, Office and Excel leave and a copy: no export is missing.
TEST_F(WindowsProgramTest, ASplitExportAndAnAbsenceAcrossTheMonthsEndGiveTheCleanVerdict) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "Teil 2" / "Lohnexport-3-2024.txt", lohn_line("1", 2) + "\n");
  write_file(dir / "048274_03.2024_Fehlzeiten.txt", "1^Urlaub^26.02.2024^04.03.2024^ganztägig\n");
  write_file(dir / "._Lohnexport-3-2024.txt", std::string("\0\x05\x16\x07\0\x02\0\0Mac OS X\xff", 17));
  write_file(dir / "~$Lohnexport-3-2024.txt", std::string("\x0bmmueller\0", 10));
  write_file(dir / "Lohnexport-3-2024 - Kopie.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "Lohnexport-3-2024.csv", "1;1;01.03.2024\n");
  TerminalRun run(dir.path(), 80);
  ASSERT_TRUE(run.wait_for_screen("Dieses Fenster schließt sich in 5 Sekunden.\n", 60)) << run.shown();
  ASSERT_EQ(run.wait_for_exit(15), 0) << "closes by itself";
  std::string screen = end_screen_in(run.shown());
  EXPECT_TRUE(screen.starts_with("Fertig – Sie können die Zusammenfassungen einlesen.\n"
                                 "Geschrieben: 1 Lohn-Zusammenfassung, 1 Fehlzeiten-Zusammenfassung.\n"
                                 "Übernommen: 2 Lohn-Exporte, 1 Fehlzeiten-Export.\n"))
      << screen;
  EXPECT_NE(screen.find("  Lohnexport-3-2024 - Kopie.txt – eine Kopie von Lohnexport-3-2024.txt\n"), std::string::npos)
      << screen;
  expect_lines_fit(screen);
  std::printf("The end screen of a clean month, as the terminal showed it:\n%s\n", screen.c_str());
}

// Started without a console window (CREATE_NO_WINDOW), as RPA tools and script
// hosts start programs: nobody could press the key. (A console started hidden,
// SW_HIDE, is no console window at all under Wine, so it is not tried here.)
TEST_F(WindowsProgramTest, AConsoleNobodySeesShowsNoEndScreenAndWaitsForNothing) {
  for (const char* how : {"no-window"}) {
    TempDir dir;
    write_file(dir / "Notizen.txt", "");  // in a window, the screen would wait 10 minutes for a key
    write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
    auto start = std::chrono::steady_clock::now();
    Output run = output_of(dir.path(), helper_command({"start", how, program_command().back()}));
    EXPECT_EQ(run.status, 0) << how << " " << run.text;
    EXPECT_LT(seconds_since(start), 120.0) << how << ": waited for a key";
    EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n") << how;
  }
}

// While the end screen waits, the program's current folder is its own, not the
// clerk's folder, which can so be renamed or moved. (Under Wine the console
// host keeps the folder as its own current folder, so the rename itself is not
// tried here.)
TEST_F(WindowsProgramTest, TheProgramLeavesTheWorkingFolderBeforeTheEndScreen) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\nkeine Lohnzeile\n");
  TerminalRun run(dir.path(), 80);
  ASSERT_TRUE(run.wait_for_screen("Zum Schließen eine beliebige Taste drücken.\n", 60)) << run.shown();
  Output current = output_of(dir.path(), helper_command({"cwd-of", "vanto_converter_css_egecko.exe"}));
  ASSERT_EQ(current.status, 0) << current.text;
  std::string program_folder = fs::path(program_command().back()).parent_path().filename().string();
  EXPECT_EQ(current.text.find(dir.path().filename().string()), std::string::npos) << current.text;
  EXPECT_NE(current.text.find("\\" + program_folder + "\\"), std::string::npos) << current.text;
  EXPECT_EQ(run.press_keys_until_exit(30), 0);
}

TEST_F(WindowsProgramTest, InAWindowLowerThanTheScreenTheVerdictStandsAgainAboveThePrompt) {
  TempDir dir;
  write_folder_with_mistakes(dir.path());
  TerminalRun run(dir.path(), 80, 20);
  ASSERT_TRUE(run.wait_for_screen("Zum Schließen eine beliebige Taste drücken.\n", 60)) << run.shown();
  std::string screen = end_screen_in(run.shown());
  std::string verdict = screen.substr(0, screen.find('\n') + 1);
  EXPECT_TRUE(verdict.starts_with("Nicht einlesen – ")) << screen;
  EXPECT_TRUE(screen.ends_with("\n" + verdict + "\nZum Schließen eine beliebige Taste drücken.\n")) << screen;
  verdict.pop_back();
  EXPECT_EQ(run.screen().coloured(), (std::vector<TerminalScreen::Coloured>{{"91", verdict}, {"91", verdict}}))
      << "both in red";
  EXPECT_EQ(run.press_keys_until_exit(30), 0);
}

// In its window the end screen stands alone, the records that scrolled past
// cleared, and says at a glance whether to import: its verdict in the colour of
// its level (Wine's console gives the console's text attributes to the terminal
// as SGR colours: 92 bright green, 93 bright yellow, 91 bright red) and in the
// window's title. The window is cleared with the virtual-terminal sequences
// that also reach a terminal's own scrollback (Windows Terminal): Wine's console
// hands them to the terminal as written (it parses none itself), once, after the
// records and before the screen (the title may be set before).
TEST_F(WindowsProgramTest, TheEndScreenStandsAloneItsVerdictInItsColourAndInTheTitle) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    std::string verdict_start;
    std::string colour;
    bool closes_by_itself;
  };
  const Case cases[] = {
      {"a clean folder",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
         write_file(dir / "048274_03.2024_Fehlzeiten.txt", fehl_line(1) + "\n");
       },
       "Fertig – ", "92", true},
      {"an old summary this run did not renew",
       [](const fs::path& dir) {
         write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
         write_file(dir / "Lohn_Zusammenfassung_2_3-2024.txt", "old\r\n");
       },
       "Bitte prüfen: ", "93", false},
      {"an export with an invalid line",
       [](const fs::path& dir) { write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\nkeine Lohnzeile\n"); },
       "Nicht einlesen – ", "91", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir.path());
    TerminalRun run(dir.path(), 80);
    ASSERT_TRUE(run.wait_for_screen(c.closes_by_itself ? "Dieses Fenster schließt sich in 5 Sekunden.\n"
                                                       : "Zum Schließen eine beliebige Taste drücken.\n",
                                    60))
        << c.what << "\n" << run.shown();
    std::string shown = run.shown();
    size_t first_line = shown.find("\n" + c.verdict_start);
    ASSERT_NE(first_line, std::string::npos) << c.what << "\n" << shown;
    std::string screen = shown.substr(first_line + 1);
    std::string verdict = screen.substr(0, screen.find('\n'));
    EXPECT_NE(shown.find("Reading file Lohnexport-3-2024.txt\n"), std::string::npos) << "the records came first";

    const std::string& raw = run.raw();
    const size_t clear = raw.find("\x1b[2J\x1b[3J\x1b[H");
    ASSERT_NE(clear, std::string::npos) << c.what << ": no clear of the window and its scrollback";
    EXPECT_EQ(raw.find("\x1b[2J\x1b[3J\x1b[H", clear + 1), std::string::npos) << c.what << ": cleared twice";
    EXPECT_LT(raw.rfind("Reading file Lohnexport-3-2024.txt"), clear) << c.what;
    EXPECT_NE(raw.find(verdict, clear), std::string::npos) << c.what << ": the screen after the clear";

    TerminalScreen terminal = run.screen();
    EXPECT_EQ(terminal.text(), "\n" + screen) << c.what << ": the end screen alone";
    EXPECT_EQ(terminal.coloured(), (std::vector<TerminalScreen::Coloured>{{c.colour, verdict}})) << c.what;
    EXPECT_EQ(terminal.titles(), std::vector<std::string>{verdict}) << c.what;
    EXPECT_EQ(c.closes_by_itself ? run.wait_for_exit(15) : run.press_keys_until_exit(30), 0) << c.what;
    EXPECT_EQ(read_file(dir / "log.txt").find('\x1b'), std::string::npos) << c.what;
  }
}

// Redirected to a file or a pipe, standard output gets the records alone, as
// log.txt has them: no end screen, no colour, no title, no clearing.
TEST_F(WindowsProgramTest, ARedirectedRunWritesTheRecordsAloneWithoutAnEscapeByte) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\nkeine Lohnzeile\n");  // a red verdict in a window
  RunResult to_file = run_program(dir.path());
  EXPECT_EQ(to_file.status, 0);
  std::string log = read_file(dir / "log.txt");
  Output to_pipe = output_of(dir.path(), program_command());
  EXPECT_EQ(to_pipe.status, 0);
  for (const std::string* out : {&to_file.out, &to_file.err, &to_pipe.text}) {
    EXPECT_EQ(out->find('\x1b'), std::string::npos) << *out;
    EXPECT_EQ(out->find("Nicht einlesen"), std::string::npos) << *out;
  }
  EXPECT_EQ(messages_of(to_file.out), messages_of(log));
  EXPECT_EQ(messages_of(to_pipe.text), messages_of(read_file(dir / "log.txt")));
}

TEST_F(WindowsProgramTest, LogHeldForAMomentIsWrittenOnceLetGo) {
  TempDir dir;
  write_file(dir / "log.txt", "an earlier run\n");
  RunResult result = run_letting_go(dir.path(), "log.txt", "Starting vanto CSS eGecko Lohn converter");

  expect_completed(result, dir.path());
}

TEST_F(WindowsProgramTest, AnEndScreenSaysFirstThatTheLogCouldNotBeWritten) {
  TempDir dir;
  write_file(dir / "log.txt", "an earlier run\n");
  HeldFile held(dir.path(), "log.txt");
  ASSERT_TRUE(held.held());
  EXPECT_EQ(end_screen_in(shown_until_key(dir.path(), 0)),
            "Nicht einlesen – log.txt konnte nicht geschrieben werden.\n"
            "log.txt konnte nicht geschrieben werden: von einem anderen Programm geöffnet\n"
            "(oft Excel) – dort schließen und neu starten. Die Datei log.txt in diesem\n"
            "Ordner zeigt nicht oder nicht ganz, was eben geschah.\n"
            "Geschrieben: keine Lohn-Zusammenfassung, keine Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: kein Lohn-Export, kein Fehlzeiten-Export.\n"
            "\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
  held.release();
  EXPECT_EQ(read_file(dir / "log.txt"), "an earlier run\n");
}

// The right-click entry's keys below HKCU or HKLM\Software\Classes.
const std::vector<std::string> kVerbKeys = {"Directory\\shell\\vanto_converter_css_egecko",
                                            "Directory\\Background\\shell\\vanto_converter_css_egecko"};

// Holds the right-click entry's keys for one test at a time while it lives: the
// tests that set the entry up or look for it share the prefix's registry, and
// ctest may run them at once.
class EntryKeysHeld {
 public:
  EntryKeysHeld() {
    const char* prefix = std::getenv("WINEPREFIX");
    fs::path lock = fs::path(prefix && *prefix ? prefix : fs::temp_directory_path().c_str()) / "right-click-entry.lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  EntryKeysHeld(const EntryKeysHeld&) = delete;
  EntryKeysHeld& operator=(const EntryKeysHeld&) = delete;
  ~EntryKeysHeld() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

// The two programs in `installed`, as the release zip holds them.
void install(const fs::path& installed) {
  fs::create_directories(installed);
  fs::copy_file(program_command().back(), installed / "vanto_converter_css_egecko.exe");
  fs::copy_file(launcher(), installed / "Exporte-zusammenfassen.exe");
}

// The launcher in `installed` with `args` (none: a double-click on it).
Output launch(const fs::path& installed, const std::vector<std::string>& args) {
  return output_of(installed, windows_command((installed / "Exporte-zusammenfassen.exe").string(), args));
}

// Sets up the right-click entry with a double-click on the launcher in
// `installed`, as a clerk would; the root (HKCU or HKLM) it says it wrote to.
std::string set_up_right_click_entry(const fs::path& installed) {
  install(installed);
  Output setup = launch(installed, {});
  EXPECT_EQ(setup.status, 0) << setup.text;
  EXPECT_NE(setup.text.find("Der Eintrag „Exporte hier zusammenfassen“ ist eingerichtet, für Sie"), std::string::npos)
      << setup.text;
  return setup.text.find("für alle Benutzer") != std::string::npos ? "HKLM" : "HKCU";
}

// Runs the entry's command on `folder` (a Windows path) and waits until the
// program it started in a window of its own has written its log in `log_dir`.
void run_entry(const std::string& command_key, const std::string& folder, const fs::path& log_dir) {
  Output run = output_of(log_dir, helper_command({"run-verb", command_key, folder}));
  EXPECT_EQ(run.status, 0) << run.text;
  bool done = false;
  for (int i = 0; i < 600 && !done; ++i) {
    done = read_file(log_dir / "log.txt").ends_with(" No files written, no entries found\n");
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(done) << run.text << read_file(log_dir / "log.txt");
}

bool key_exists(const std::string& key) {
  return output_of(fs::temp_directory_path(), windows_command("reg", {"query", key, "/reg:64"})).status == 0;
}

// A key with its values and subkeys as `reg export` writes it (in UTF-16,
// where `reg query` would write the console's code page), in UTF-8 with LF.
std::string exported(const std::string& key) {
  TempDir dir;
  Output run = output_of(dir.path(), windows_command("reg", {"export", key, "key.reg", "/y", "/reg:64"}));
  EXPECT_EQ(run.status, 0) << key;
  const std::string bytes = read_file(dir / "key.reg");
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {  // after the byte-order mark; names hold no surrogates
    unsigned c = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (c == '\r') continue;
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// A text as a .reg file quotes it.
std::string reg_quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Checks that the entry's keys below `classes` (e.g. "HKEY_CURRENT_USER\Software\Classes")
// hold exactly the caption, the icon and the command of the programs in the
// Windows folder `folder`, and nothing else.
void expect_entry_values(const std::string& classes, const std::string& folder) {
  for (const std::string& key : kVerbKeys) {
    EXPECT_EQ(exported(classes + "\\" + key),
              "Windows Registry Editor Version 5.00\n\n"
              "[" + classes + "\\" + key + "]\n"
              "@=\"Exporte hier zusammenfassen\"\n"
              "\"Icon\"=" + reg_quoted(folder + "\\vanto_converter_css_egecko.exe") + "\n"
              "\"MultiSelectModel\"=\"Single\"\n\n"
              "[" + classes + "\\" + key + "\\command]\n"
              "@=" + reg_quoted("\"" + folder + "\\Exporte-zusammenfassen.exe\" \"%V\"") + "\n\n");
  }
}

// The Windows path Wine gives a folder outside its C: drive.
std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

TEST_F(WindowsProgramTest, ARightClickEntryRunsTheProgramInTheFolderAndGoesAgain) {
  EntryKeysHeld held;
  TempDir dir;
  const fs::path installed = dir / "Programme & Co M\u00FCller";
  const std::string root = set_up_right_click_entry(installed);
  EXPECT_EQ(root, "HKCU") << "a double-click sets up the entry for the user who clicked";
  const std::string classes = root + "\\Software\\Classes\\";
  expect_entry_values("HKEY_CURRENT_USER\\Software\\Classes", windows_path(installed));

  // The registered command on a folder whose path holds a blank, an umlaut, "&"
  // and what cmd.exe would expand.
  const fs::path folder = dir / "Lohn M\u00E4rz & Co %PATH%";
  write_file(folder / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  for (const std::string& key : kVerbKeys) {
    fs::remove(folder / "Lohn_Zusammenfassung_1_3-2024.txt");
    run_entry(classes + key + "\\command", "", folder);
    EXPECT_EQ(read_file(folder / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n") << key;
    fs::remove(folder / "log.txt");
  }

  // A drive's root, which Explorer hands over as "R:\" (a drive letter of Wine's
  // for the folder, as a mapped drive holding every client and year would be):
  // refused like the system drive's, and no run begins there.
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix && *prefix) {
    fs::path drive = fs::path(prefix) / "dosdevices" / "r:";
    fs::remove(drive);
    fs::create_directory_symlink(folder, drive);
    Output refused = output_of(folder, helper_command({"run-verb", classes + kVerbKeys[0] + "\\command", "R:\\"}));
    EXPECT_EQ(refused.status, 1) << refused.text;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(folder / "log.txt")) << "a run began in R:\\";
    fs::remove(drive);
  }

  // Set up again from where the programs moved to: the entry follows them.
  set_up_right_click_entry(dir / "Neuer Ort");
  expect_entry_values("HKEY_CURRENT_USER\\Software\\Classes", windows_path(dir / "Neuer Ort"));

  // The removal leaves no key of the entry behind, and a second one finds none.
  Output removal = launch(dir / "Neuer Ort", {"/entfernen", "/quiet"});
  EXPECT_EQ(removal.status, 0) << removal.text;
  EXPECT_NE(removal.text.find("ist entfernt"), std::string::npos) << removal.text;
  for (std::string hive : {"HKCU", "HKLM"}) {
    for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists(hive + "\\Software\\Classes\\" + key)) << hive << key;
  }
  EXPECT_TRUE(key_exists(classes + "Directory\\shell")) << "the folders' own keys stay";
  Output again = launch(dir / "Neuer Ort", {"/ENTFERNEN", "/quiet"});
  EXPECT_EQ(again.status, 0) << again.text;
  EXPECT_NE(again.text.find("Es war kein Eintrag"), std::string::npos) << again.text;
}

// Wine gives every process a token at the High integrity level, as an elevated
// administrator's: /einrichten there is for all users.
TEST_F(WindowsProgramTest, ForAllUsersTheEntryIsSetUpOnlyBelowProgramFiles) {
  EntryKeysHeld held;
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix || !*prefix) GTEST_SKIP() << "needs WINEPREFIX, to install below its Program Files";
  TempDir dir;
  install(dir / "Downloads");
  for (std::vector<std::string> options : {std::vector<std::string>{"/einrichten", "/alle", "/quiet"},
                                           std::vector<std::string>{"/einrichten", "/quiet"}}) {
    Output refused = launch(dir / "Downloads", options);
    EXPECT_EQ(refused.status, 2) << options.size();
    for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKLM\\Software\\Classes\\" + key));
    for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKCU\\Software\\Classes\\" + key));
  }

  const std::string name = "vanto Test " + dir.path().filename().string();
  const fs::path program_files = fs::path(prefix) / "drive_c" / "Program Files" / name;
  install(program_files);
  Output setup = launch(program_files, {"/einrichten", "/quiet"});
  EXPECT_EQ(setup.status, 0) << setup.text;
  EXPECT_NE(setup.text.find("ist eingerichtet, für alle Benutzer dieses PCs"), std::string::npos) << setup.text;
  expect_entry_values("HKEY_LOCAL_MACHINE\\Software\\Classes", "C:\\Program Files\\" + name);
  for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKCU\\Software\\Classes\\" + key));

  Output removal = launch(program_files, {"/entfernen", "/quiet"});
  EXPECT_EQ(removal.status, 0) << removal.text;
  for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKLM\\Software\\Classes\\" + key));
  fs::remove_all(program_files);
}

// Where IT has set up the entry for all users, a clerk's double-click adds no
// entry of her own, which would take precedence and outlive the package.
TEST_F(WindowsProgramTest, ADoubleClickBesideAnEntryForAllUsersWritesNothing) {
  EntryKeysHeld held;
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix || !*prefix) GTEST_SKIP() << "needs WINEPREFIX, to install below its Program Files";
  TempDir dir;
  const std::string name = "vanto Test " + dir.path().filename().string();
  const fs::path program_files = fs::path(prefix) / "drive_c" / "Program Files" / name;
  install(program_files);
  ASSERT_EQ(launch(program_files, {"/einrichten", "/quiet"}).status, 0);
  const std::string before = exported("HKEY_LOCAL_MACHINE\\Software\\Classes\\" + kVerbKeys[0]);

  install(dir / "Downloads");
  Output click = launch(dir / "Downloads", {});
  EXPECT_EQ(click.status, 0) << click.text;
  EXPECT_NE(click.text.find(
                "schon für alle Benutzer eingerichtet; es wurde nichts geändert.\nEr startet: \"C:\\Program Files\\" +
                name + "\\Exporte-zusammenfassen.exe\" \"%V\""),
            std::string::npos)
      << click.text;
  for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKCU\\Software\\Classes\\" + key));
  EXPECT_EQ(exported("HKEY_LOCAL_MACHINE\\Software\\Classes\\" + kVerbKeys[0]), before);
  // Elevated, as every process under Wine is, /einrichten is for all users and
  // writes that very entry again, never one of this user's own beside it. (A
  // clerk's /einrichten, for this user alone, writes nothing and ends with 5:
  // Wine gives no process a token below the High level, so the unit table of
  // set_up_target shows that.)
  Output again = launch(program_files, {"/einrichten", "/quiet"});
  EXPECT_EQ(again.status, 0) << again.text;
  EXPECT_NE(again.text.find("ist eingerichtet, für alle Benutzer dieses PCs"), std::string::npos) << again.text;
  for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKCU\\Software\\Classes\\" + key));
  EXPECT_EQ(exported("HKEY_LOCAL_MACHINE\\Software\\Classes\\" + kVerbKeys[0]), before);

  // Without the entry for all users, the double-click sets up the clerk's own, as before.
  Output removal = launch(program_files, {"/entfernen", "/quiet"});
  EXPECT_EQ(removal.status, 0) << removal.text;
  for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKLM\\Software\\Classes\\" + key));
  EXPECT_EQ(set_up_right_click_entry(dir / "Lohn-PC"), "HKCU") << "without the entry for all users, as before";
  EXPECT_EQ(launch(dir / "Lohn-PC", {"/entfernen", "/quiet"}).status, 0);
  fs::remove_all(program_files);
}

// An entry set up from a folder that goes away would soon start nothing: the
// copy Explorer runs a zip file's content from, and any temporary folder.
TEST_F(WindowsProgramTest, TheSetUpFromATemporaryFolderIsRefusedWithItsReason) {
  EntryKeysHeld held;
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix || !*prefix) GTEST_SKIP() << "needs WINEPREFIX, to find its temporary folder";
  TempDir dir;
  Output asked = output_of(dir.path(), windows_command("cmd", {"/c", "echo", "%TEMP%"}));
  const std::string temp = asked.text.substr(0, asked.text.find_first_of("\r\n"));
  ASSERT_TRUE(temp.starts_with("C:\\")) << asked.text;
  std::string unix_temp = temp.substr(3);
  std::replace(unix_temp.begin(), unix_temp.end(), '\\', '/');
  const fs::path temp_folder = fs::path(prefix) / "drive_c" / unix_temp;
  ASSERT_TRUE(fs::is_directory(temp_folder)) << temp_folder;
  const std::string unique = dir.path().filename().string();
  struct Case {
    fs::path folder;
    std::string says;
  };
  const Case cases[] = {
      {temp_folder / ("Temp1_vanto-" + unique + ".zip"), "Bitte die ZIP-Datei zuerst entpacken"},
      {temp_folder / ("vanto-" + unique), "Das Programm liegt in einem temporären Ordner"},
  };
  for (const Case& c : cases) {
    install(c.folder);
    for (std::vector<std::string> options :
         {std::vector<std::string>{}, std::vector<std::string>{"/einrichten", "/quiet"},
          std::vector<std::string>{"/einrichten", "/alle", "/quiet"}}) {
      // A refusal goes to standard error, here read with standard output.
      std::vector<std::string> command = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};
      for (std::string& word : windows_command((c.folder / "Exporte-zusammenfassen.exe").string(), options)) {
        command.push_back(std::move(word));
      }
      Output refused = output_of(c.folder, command);
      EXPECT_EQ(refused.status, 4) << c.folder << " " << options.size() << refused.text;
      EXPECT_NE(refused.text.find(c.says), std::string::npos) << refused.text;
    }
    for (std::string hive : {"HKCU", "HKLM"}) {
      for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists(hive + "\\Software\\Classes\\" + key));
    }
    fs::remove_all(c.folder);
  }
}

TEST_F(WindowsProgramTest, TheLauncherStartsNothingWithoutTheProgramOrTheFolder) {
  EntryKeysHeld held;
  TempDir dir;
  fs::create_directories(dir / "alone");
  fs::copy_file(launcher(), dir / "alone" / "Exporte-zusammenfassen.exe");
  fs::create_directories(dir / "Lohn");
  write_file(dir / "Lohn" / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  // The program is not beside it (the message box it shows returns at once
  // under Wine without a display); nor can the entry be set up there.
  EXPECT_EQ(launch(dir / "alone", {windows_path(dir / "Lohn")}).status, 1);
  EXPECT_EQ(launch(dir / "alone", {}).status, 1);
  for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKCU\\Software\\Classes\\" + key));
  // The folder is gone.
  install(dir / "installed");
  EXPECT_EQ(launch(dir / "installed", {windows_path(dir / "weg")}).status, 1);
  // An option it does not know.
  EXPECT_EQ(launch(dir / "installed", {"/install"}).status, 87);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(fs::exists(dir / "Lohn" / "log.txt")) << "no run began";
  for (const std::string& key : kVerbKeys) EXPECT_FALSE(key_exists("HKCU\\Software\\Classes\\" + key));
}

// While it lives, the folder at `path` is an empty folder of its own, where Wine
// made it a link to the Linux user's home (as it makes Desktop, Documents and
// Downloads): a run there, were one to begin, would read and write nothing else.
class FolderInPlaceOfLink {
 public:
  explicit FolderInPlaceOfLink(fs::path path) : path_(std::move(path)) {
    if (fs::is_symlink(path_)) {
      target_ = fs::read_symlink(path_);
      fs::remove(path_);
    }
    fs::create_directories(path_);
  }
  FolderInPlaceOfLink(const FolderInPlaceOfLink&) = delete;
  FolderInPlaceOfLink& operator=(const FolderInPlaceOfLink&) = delete;
  ~FolderInPlaceOfLink() {
    if (target_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    fs::create_directory_symlink(target_, path_, ignored);
  }

 private:
  fs::path path_, target_;
};

// A right-click on a drive's root (the system drive's, or a mapped one holding
// every client and year), the profile folder, the user's Desktop, Documents or
// Downloads, the folder of all profiles, a public folder or a OneDrive root
// would read every .txt file below it (and fetch every cloud file): refused,
// each with its reason on the screen (a message box; here its line on standard
// error, as Wine shows no box without a display); the folders below them not.
TEST_F(WindowsProgramTest, TheLauncherRefusesEveryDrivesRootAndTheUsersWideFoldersThemselves) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix || !*prefix) GTEST_SKIP() << "needs WINEPREFIX, to know its C: drive and profile folder";
  TempDir dir;
  install(dir / "installed");
  // The profile folder as Wine gives it to this user's programs.
  Output asked = output_of(dir.path(), windows_command("cmd", {"/c", "echo", "%USERPROFILE%"}));
  std::string profile_folder = asked.text.substr(0, asked.text.find_first_of("\r\n"));
  ASSERT_TRUE(profile_folder.starts_with("C:\\users\\")) << asked.text;
  const fs::path drive_c = fs::path(prefix) / "drive_c";
  const fs::path profile = drive_c / "users" / profile_folder.substr(9);
  ASSERT_TRUE(fs::is_directory(profile)) << profile;
  FolderInPlaceOfLink desktop(profile / "Desktop"), documents(profile / "Documents"), downloads(profile / "Downloads");
  const fs::path onedrive = dir / "OneDrive - Kanzlei";
  write_file(onedrive / "Lohn" / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(onedrive / "Lohnexport-4-2024.txt", lohn_line("1", 1) + "\n");
  const fs::path mapped = dir / "Laufwerk L";
  write_file(mapped / "Lohnexport-4-2024.txt", lohn_line("1", 1) + "\n");
  const fs::path drive = fs::path(prefix) / "dosdevices" / "r:";
  fs::remove(drive);
  fs::create_directory_symlink(mapped, drive);
  auto launch_with_onedrive = [&](const std::string& folder) {
    const fs::path launcher = dir / "installed" / "Exporte-zusammenfassen.exe";
    std::vector<std::string> command = {"env", "OneDrive=" + windows_path(onedrive), "sh", "-c", "exec \"$@\" 2>&1",
                                        "sh"};  // the refusal goes to standard error, here read with standard output
    for (std::string& word : windows_command(launcher.string(), {folder})) command.push_back(std::move(word));
    return output_of(dir / "installed", command);
  };
  struct Case {
    std::string folder, says;
  };
  const Case cases[] = {
      {"C:\\", "Das ist das ganze Laufwerk C:\\ – das Programm würde jede .txt-Datei darauf lesen."},
      {"c:\\", "Das ist das ganze Laufwerk c:\\ – "},
      {"R:\\", "Das ist das ganze Laufwerk R:\\ – "},
      {"r:", "Das ist das ganze Laufwerk r:\\ – "},
      {profile_folder, "Das ist Ihr ganzer Benutzerordner (" + profile_folder + "): "},
      {profile_folder + "\\", "Das ist Ihr ganzer Benutzerordner"},
      {profile_folder + "\\Desktop", "Das ist Ihr ganzer Desktop (" + profile_folder + "\\Desktop): "},
      {profile_folder + "\\Documents", "Das ist Ihr ganzer Ordner „Dokumente“ ("},
      {profile_folder + "\\downloads\\", "Das ist Ihr ganzer Ordner „Downloads“ ("},
      {"C:\\users", "Das ist der Ordner mit den Benutzerordnern aller Benutzer (C:\\users): "},
      {"C:\\users\\Public\\Documents", "Das ist ein Ordner, den alle Benutzer dieses PCs teilen ("},
      {windows_path(onedrive), "Das ist Ihr ganzer OneDrive-Ordner (" + windows_path(onedrive) +
                                   "): Das Programm würde jede .txt-Datei darin lesen und dafür aus der Cloud laden."},
  };
  for (const Case& c : cases) {
    Output refused = launch_with_onedrive(c.folder);
    EXPECT_EQ(refused.status, 1) << c.folder << "\n" << refused.text;
    EXPECT_NE(refused.text.find(c.says), std::string::npos) << c.folder << "\n" << refused.text;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (const fs::path& folder : {drive_c, profile, profile / "Desktop", profile / "Documents", profile / "Downloads",
                                 drive_c / "users", drive_c / "users" / "Public" / "Documents", onedrive, mapped}) {
    EXPECT_FALSE(fs::exists(folder / "log.txt")) << "a run began in " << folder;
  }
  fs::remove(drive);
  // Below them every folder works as before.
  EXPECT_EQ(launch_with_onedrive(windows_path(onedrive / "Lohn")).status, 0);
  const fs::path log = onedrive / "Lohn" / "log.txt";
  for (int i = 0; i < 600 && !read_file(log).ends_with(" No files written, no entries found\n"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(read_file(onedrive / "Lohn" / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
}

// A lock file this user may not open and whose holder text names no run (here
// a folder of that name, which no one can open as a file and which holds no
// text) is waited for a while, never passed by: then the run ends before it
// reads or writes anything and says which file stands in the way and whom to ask.
TEST_F(WindowsProgramTest, ALockFileThatNamesNoRunEndsTheRunAfterAWhileUntouched) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  fs::create_directory(dir / ".vanto_converter_css_egecko.lock");
  auto start = std::chrono::steady_clock::now();
  TerminalRun run(dir.path());
  ASSERT_TRUE(run.wait_for_screen("Zum Schließen eine beliebige Taste drücken.\n", 600)) << run.shown();
  EXPECT_GE(seconds_since(start), 120.0) << "ended before the wait for a lock file's holder was over";
  const std::string shown = run.shown();
  for (const char* text : {"Das Programm läuft in diesem Ordner bereits", "Error: the lock file ",
                           "\\.vanto_converter_css_egecko.lock may not be opened and names no run that could still be "
                           "going on\n",
                           "\nNicht einlesen – das Programm hat nicht begonnen.\nIn diesem Ordner liegt eine Sperrdatei",
                           "(IT-Hinweise.txt, Abschnitt 6).\n"}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text << "\nnot in:\n" << shown;
  }
  EXPECT_EQ(run.press_keys_until_exit(30), 1);
  EXPECT_FALSE(fs::exists(dir / "log.txt"));
  EXPECT_FALSE(fs::exists(dir / "Lohn_Zusammenfassung_1_3-2024.txt"));
}

TEST_F(WindowsProgramTest, ARunThatFoundNothingSaysSoAndWaitsForAKey) {
  TempDir dir;
  write_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt", "old\r\n");
  std::string screen = end_screen_in(shown_until_key(dir.path(), 0, 6));
  EXPECT_TRUE(screen.starts_with("Nicht einlesen – keine Exporte gefunden, nur alte Zusammenfassungen.\n")) << screen;
  EXPECT_NE(screen.find("\n  Lohn_Zusammenfassung_1_3-2024.txt\n"), std::string::npos) << "the old summary is named";
}

TEST_F(WindowsProgramTest, AltAndShiftDoNotCloseTheEndScreenALetterDoes) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\nkeine Lohnzeile\n");
  TerminalRun run(dir.path());
  ASSERT_TRUE(run.wait_for_screen("Zum Schließen eine beliebige Taste drücken.\n", 60)) << run.shown();
  run.type("\x1bx");  // Alt+X, as a terminal sends it
  EXPECT_FALSE(run.wait_for_exit(3).has_value()) << "closed by Alt";
  run.type("q");
  EXPECT_EQ(run.wait_for_exit(10), 0) << "a letter closes it";
}

TEST_F(WindowsProgramTest, AHiddenLogIsReplacedAndStaysHidden) {
  TempDir dir;
  write_file(dir / "log.txt", "an earlier run\n");
  ASSERT_EQ(output_of(dir.path(), windows_command("attrib", {"+h", "log.txt"})).status, 0);
  auto start = std::chrono::steady_clock::now();
  RunResult result = run_program(dir.path());
  EXPECT_LT(seconds_since(start), 10.0);
  expect_completed(result, dir.path());
  EXPECT_EQ(read_file(dir / "log.txt"), result.out);
  Output attributes = output_of(dir.path(), windows_command("attrib", {"log.txt"}));
  EXPECT_NE(attributes.text.find("H"), std::string::npos) << attributes.text;
}

// Clearing the window as the end screen does leaves no record in the console's
// own buffer, also where the console takes the virtual-terminal sequences but
// does not clear its buffer by them (Wine's hands them on to the terminal),
// and gives the output mode back as it found it.
TEST_F(WindowsProgramTest, AClearedWindowKeepsNoRecordInTheConsolesBufferAndItsOutputModeAsFound) {
  TempDir dir;
  TerminalRun run(dir.path(), helper_command({"clear", "report.txt"}), 80, 25);
  ASSERT_EQ(run.wait_for_exit(60), 0) << run.shown();
  EXPECT_NE(run.raw().find("\x1b[2J\x1b[3J\x1b[H"), std::string::npos) << "the sequences for a terminal's scrollback";
  const std::string report = read_file(dir / "report.txt");
  const std::string mode = report.substr(0, report.find('\n'));
  ASSERT_TRUE(mode.starts_with("mode ")) << report;
  const std::string found = mode.substr(5, mode.find(' ', 5) - 5);
  EXPECT_EQ(mode, "mode " + found + " " + found) << "the output mode as found";
  EXPECT_EQ(report.substr(mode.size() + 1), "cursor 0 0\n") << "no line of the buffer holds text";
}

}  // namespace
}  // namespace converter::testing
