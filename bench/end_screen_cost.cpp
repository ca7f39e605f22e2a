// What the end screen's checks cost: a run of both kinds on a folder, with
// and without what a run with an end screen does besides (the refusals and
// the listing kept, the folder looked at, the screen composed), in
// alternating rounds; prints each median and their ratio.
//
//   end_screen_cost FOLDER [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bin/css_egecko/end_screen.h"
#include "checks/look_at_folder.h"
#include "formats/kinds.h"
#include "log/log.h"

namespace {

using namespace converter;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run; `looking` gets the time the end screen's own work took.
double run_once(bool with_end_screen, double& looking) {
  auto start = std::chrono::steady_clock::now();
  end_screen::RunEnd end;
  for (const formats::ExportKind* kind : formats::EXPORT_KINDS) {
    formats::GeckoConverter converter(*kind);
    converter.keep_refusals(with_end_screen);
    converter.keep_listing(with_end_screen && end.reports.empty());
    if (!converter.read_files() || !converter.write_files()) std::exit(1);
    end.reports.push_back(converter.take_report());
  }
  if (with_end_screen) {
    auto look = std::chrono::steady_clock::now();
    checks::look_at_folder(end);
    if (end_screen::compose(end).text.empty()) std::exit(1);
    looking = seconds_since(look);
  }
  return seconds_since(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: end_screen_cost FOLDER [ROUNDS]\n");
    return 2;
  }
  int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::filesystem::current_path(argv[1]);
  // The records go to log.txt and, as in a run, to standard output: here /dev/null.
  int out = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  auto log = log::initialize_logger();
  if (!log) return 1;
  std::vector<double> plain, checked, looked;
  for (int i = 0; i < rounds; ++i) {
    double looking = 0;
    plain.push_back(run_once(false, looking));
    checked.push_back(run_once(true, looking));
    looked.push_back(looking);
  }
  log->flush();
  double a = median(plain), b = median(checked);
  dprintf(out,
          "without end screen %.3f s, with its checks %.3f s (of which looking at the folder %.3f s): %.2f x "
          "(medians of %d alternating rounds)\n",
          a, b, median(looked), b / a, rounds);
  return 0;
}
