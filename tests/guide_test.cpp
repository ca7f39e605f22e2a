// The two guides that come with the program: the clerks' Kurzanleitung.txt must
// fit one printed page, and IT-Hinweise.txt quotes log texts on lines of their
// own, each of which must be one the program really writes, so that the guide
// cannot drift from the program.
#include <algorithm>

#include <gtest/gtest.h>

#include "bin/css_egecko/version.h"
#include "program_runner.h"

namespace converter::testing {
namespace {

namespace fs = std::filesystem;

// Every log text the IT guide quotes, as it stands there: <...> and "..." stand
// for any text, @VERSION@ for the version.
const std::vector<std::string> kQuotedLogTexts = {
    "Starting vanto CSS eGecko Lohn converter (version @VERSION@)",
    "Starting vanto CSS eGecko Fehlzeiten converter (version @VERSION@)",
    "Wrote <Anzahl> entries",
    "No files written, no entries found",
    "Writing to file <Name>",
    "File already exists, overwriting it",
    "Reading file <Name>",
    "Found <Anzahl> entries",
    "Error while reading file, skipping it: Abrechnungszeitraum not found",
    "Error while reading file, skipping it: Mandantennummer not found",
    "File is not valid",
    "Error while reading file, skipping it: Line is invalid \"<Zeile>\"",
    "Error while reading file, skipping it: Error { kind: InvalidData, message: \"stream did not contain valid "
    "UTF-8\" }",
    "Error while reading file, skipping it: Os { ... }",
    "Error while walking <Ordner>, skipping it: ...",
    "#### Statistics:",
    "Found a total of <Anzahl> entries",
    "Found a total of <Anzahl> groups",
    "Group Mandantennummer: <Nummer>; Abrechnungszeitraum: <Zeitraum>: found a total of <Anzahl> entries",
    "Error: IoError occurred",
    "Caused by:",
};

// The literal pieces of a quoted text, between the places that stand for any text.
std::vector<std::string> pieces_of(const std::string& quoted) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < quoted.size();) {
    size_t wildcard = 0;
    if (quoted[i] == '<') wildcard = quoted.find('>', i) - i + 1;
    if (quoted.compare(i, 3, "...") == 0) wildcard = 3;
    if (quoted.compare(i, 9, "@VERSION@") == 0) wildcard = 9;
    if (wildcard > 0) {
      pieces.emplace_back();
      i += wildcard;
    } else {
      pieces.back() += quoted[i++];
    }
  }
  return pieces;
}

// Whether a record's message is the quoted text, each wildcard standing for at
// least one character.
bool matches(const std::string& record, const std::vector<std::string>& pieces) {
  if (pieces.size() == 1) return record == pieces.front();
  if (!record.starts_with(pieces.front())) return false;
  size_t at = pieces.front().size();
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    size_t found = record.find(pieces[i], at + 1);
    if (found == std::string::npos) return false;
    at = found + pieces[i].size();
  }
  return record.size() > at + pieces.back().size() && record.ends_with(pieces.back());
}

std::string trimmed(const std::string& text) { return text.substr(std::min(text.find_first_not_of(' '), text.size())); }

TEST(GuideTest, EveryLogTextTheGuideQuotesIsOneTheProgramWrites) {
  SKIP_FOR_WINDOWS_PROGRAM("runs as another user");
  // A folder that makes the program write each of them: a run as nobody, with a
  // file and a folder it may not read, then a second run, and a run that fails.
  TempDir dir;
  write_unreadable_for_nobody(dir.path());
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "broken-3-2024.txt", "1^^01.03.2024\n");
  write_file(dir / "latin1-3-2024.txt", "M\xFCller\n");
  write_file(dir / "Abwesenheit_03.2024_x.txt", fehl_line(1) + "\n");
  Messages records;
  for (int run = 0; run < 2; ++run) {
    RunResult result = run_program(dir.path(), {.as_nobody = true});
    expect_completed(result, dir.path());
    for (const std::string& message : messages_of(result.out)) records.push_back(trimmed(message));
  }
  TempDir failing;
  write_file(failing / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  fs::create_directory(failing / "Lohn_Zusammenfassung_1_3-2024.txt");
  for (const std::string& message : messages_of(run_program(failing.path()).out)) records.push_back(trimmed(message));

  const std::string guide = read_file(fs::path(PACKAGING_DIR) / "IT-Hinweise.txt");
  for (const std::string& quoted : kQuotedLogTexts) {
    EXPECT_NE(guide.find("\n        " + quoted + "\n"), std::string::npos) << "not quoted on a line of its own: " << quoted;
    std::vector<std::string> pieces = pieces_of(quoted);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [&](const std::string& record) { return matches(record, pieces); }))
        << "the program writes no such record: " << quoted;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The characters of a UTF-8 line (not its bytes: "ä" and "–" count one each).
size_t characters(const std::string& line) {
  return static_cast<size_t>(
      std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST(GuideTest, TheClerksGuideFitsOnePrintedPage) {
  std::string guide = read_file(fs::path(PACKAGING_DIR) / "Kurzanleitung.txt");
  ASSERT_FALSE(guide.empty());
  // As shipped: with the version in place of its placeholder.
  for (size_t at; (at = guide.find("@VERSION@")) != std::string::npos;) guide.replace(at, 9, CONVERTER_VERSION_TEXT);
  EXPECT_EQ(guide.find('@'), std::string::npos) << "a placeholder the release does not fill";
  std::vector<std::string> lines = lines_of(guide);
  EXPECT_LE(lines.size(), 60u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(characters(lines[i]), 78u) << "line " << i + 1 << ": " << lines[i];
    EXPECT_EQ(lines[i].find('\t'), std::string::npos) << "line " << i + 1;
  }
  // What a clerk needs most, in its own words.
  for (const char* text : {"Fertig – Sie können die Zusammenfassungen einlesen.", "Bitte prüfen: …", "Nicht einlesen – …",
                           "Fenster verpasst? Einfach noch einmal starten – dieselben Dateien geben\ndasselbe Ergebnis.",
                           "nur einmal ein", "Datenschutz", "IT-Hinweise.txt"}) {
    EXPECT_NE(guide.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace converter::testing
