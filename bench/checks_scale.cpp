// How the end screen's checks grow with the clients: for each count, a folder
// of one Lohn group export with that many clients (two lines each) and a
// supplement with one more line each, converted as the program does with an
// end screen; prints the time the checks (look_at_folder) and the screen
// (compose) take, the median of a few rounds.
//
//   checks_scale DIR CLIENTS...     e.g. checks_scale /dev/shm/scale 20000 60000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bin/css_egecko/end_screen.h"
#include "checks/look_at_folder.h"
#include "formats/converter.h"
#include "formats/kinds.h"

namespace {

using namespace converter;
namespace fs = std::filesystem;

std::string wage(int client, int employee) {
  return fmt::format("{:06}^{}^01.03.2024^2000^31.03.2024^Name {}^Gehalt^2.950,00^EUR^1^0,00^^Steuerklasse "
                     "1^^^^KV 14,6^Ende\r\n",
                     client, employee, employee);
}

void make_folder(const fs::path& dir, int clients) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string group, supplement;
  for (int c = 1; c <= clients; ++c) {
    group += wage(c, 1001) + wage(c, 1002);
    supplement += wage(c, 1003);
  }
  std::ofstream(dir / "Lohnexport-3-2024.txt", std::ios::binary) << group;
  std::ofstream(dir / "Nachtrag-3-2024.txt", std::ios::binary) << supplement;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: checks_scale DIR CLIENTS...\n");
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int clients = std::atoi(argv[i]);
    const fs::path dir = root / std::to_string(clients);
    make_folder(dir, clients);
    fs::current_path(dir);
    std::vector<double> looking, composing;
    size_t summaries = 0;
    for (int round = 0; round < 5; ++round) {
      checks::RunEnd run;
      for (const formats::ExportKind* kind : formats::EXPORT_KINDS) {
        formats::GeckoConverter converter(*kind);
        converter.keep_refusals(true);
        converter.keep_listing(run.reports.empty());
        if (!converter.read_files() || !converter.write_files()) return 1;
        run.reports.push_back(converter.take_report());
      }
      summaries = run.reports.front().written.size();
      auto start = std::chrono::steady_clock::now();
      checks::look_at_folder(run);
      looking.push_back(seconds_since(start));
      start = std::chrono::steady_clock::now();
      if (end_screen::compose(run).text.empty()) return 1;
      composing.push_back(seconds_since(start));
    }
    fs::current_path(root);
    fs::remove_all(dir);
    std::printf("%6d clients (%zu summaries): checks %.3f s, screen %.3f s (medians of 5)\n", clients, summaries,
                median(looking), median(composing));
  }
  return 0;
}
