// Micro-benchmarks of the hot paths: line splitting, the UTF-8 check, the line
// checks, parsing a file into groups, and writing summaries.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "formats/lines.h"
#include "formats/writing.h"
#include "io/utf8.h"

namespace {

using namespace converter;
namespace fs = std::filesystem;

std::string lohn_line(int client, int n) {
  return "0" + std::to_string(10000 + client) + "^" + std::to_string(1000 + n) +
         "^01.03.2024^2100^31.03.2024^Müller, Jürgen^Gehalt^3.250,00^EUR^1^1.204,17^^Steuerklasse 1^KV 14,6 "
         "%^RV 18,6 %^^Kostenstelle 412^Ende";
}

std::string fehl_line(int n) { return std::to_string(1000 + n) + "^Urlaub^04.03.2024^08.03.2024^ganztägig"; }

// About 1 MB of Lohn lines with CR LF, ten clients one after the other.
const std::string& lohn_text() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < (1 << 20); ++i) t += lohn_line(i / 700, i) + "\r\n";
    return t;
  }();
  return text;
}

fs::path scratch_dir() {
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path dir = base / ("converter-micro-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

void BM_SplitLines(benchmark::State& state) {
  for (auto _ : state) {
    size_t lines = 0;
    formats::for_each_line(lohn_text(), [&](std::string_view) { return ++lines, true; });
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lohn_text().size()));
}
BENCHMARK(BM_SplitLines);

void BM_Utf8Check(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(io::is_valid_utf8(lohn_text()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lohn_text().size()));
}
BENCHMARK(BM_Utf8Check);

void line_check(benchmark::State& state, bool (*check)(std::string_view), const std::string& line) {
  for (auto _ : state) benchmark::DoNotOptimize(check(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

bool lohn_by_pattern(std::string_view line) {
  return re2::RE2::FullMatch(line, formats::css_egecko_lohn::VALIDATE_LINE_REGEX());
}
bool fehlzeiten_by_pattern(std::string_view line) {
  return re2::RE2::FullMatch(line, formats::css_egecko_fehlzeiten::VALIDATE_LINE_REGEX());
}

BENCHMARK_CAPTURE(line_check, lohn, formats::css_egecko_lohn::line_matches, lohn_line(1, 1));
BENCHMARK_CAPTURE(line_check, lohn_by_pattern, lohn_by_pattern, lohn_line(1, 1));
BENCHMARK_CAPTURE(line_check, fehlzeiten, formats::css_egecko_fehlzeiten::line_matches, fehl_line(1));
BENCHMARK_CAPTURE(line_check, fehlzeiten_by_pattern, fehlzeiten_by_pattern, fehl_line(1));

// Reading, checking and grouping one file, then appending it to the groups.
void BM_ParseFile(benchmark::State& state) {
  fs::path dir = scratch_dir();
  std::ofstream(dir / "Lohnexport-3-2024.txt", std::ios::binary) << lohn_text();
  for (auto _ : state) {
    formats::css_egecko_lohn::GeckoLohn lohn;
    benchmark::DoNotOptimize(lohn.parse_file(dir / "Lohnexport-3-2024.txt"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lohn_text().size()));
  fs::remove_all(dir);
}
BENCHMARK(BM_ParseFile);

// Writing summaries of about 1 MB each, replacing the previous ones.
void BM_WriteGroups(benchmark::State& state) {
  fs::path dir = scratch_dir();
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  formats::ClientPeriod header{"048274", "3-2024"};
  std::vector<formats::Segment> segments(8, formats::Segment{lohn_text(), 0});
  std::vector<formats::OutputGroup> groups(1, formats::OutputGroup{&header, segments, 0});
  size_t written = 0;
  for (auto _ : state) benchmark::DoNotOptimize(formats::write_groups("Lohn", groups, written));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 8 * lohn_text().size()));
  fs::current_path(previous);
  fs::remove_all(dir);
}
BENCHMARK(BM_WriteGroups);

}  // namespace

BENCHMARK_MAIN();
