// Writes a deterministic corpus of Lohn and Fehlzeiten exports for benchmarks,
// and a manifest of the files the converter must accept:
//   L <TAB> ./path <TAB> period                 (a Lohn file)
//   F <TAB> ./path <TAB> client <TAB> period    (a Fehlzeiten file)
//
// make_corpus DIR MANIFEST CLIENTS MONTHS EMPLOYEES CLIENTS_PER_LOHN_FILE [LAYOUT [ABSENCES]]
// ABSENCES: the lines of a Fehlzeiten export (default 1 + EMPLOYEES / 8).
// LAYOUT: "months" (default; YYYY/MM/lohn/ and YYYY/MM/fehlzeiten/), "flat" (all
// in DIR, as a month's folder) or "clients" (CLIENT/YYYY-MM/, as an archive with a
// folder per client and month; needs CLIENTS_PER_LOHN_FILE 1).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Random {
  uint64_t state;
  uint64_t next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

const char* kNames[] = {"Müller, Jürgen", "Weiß, Anna",   "Özdemir, Ayşe", "Groß, Peter", "Schäfer, Jörg",
                        "Nguyễn, Lan",    "Kowalski, Zoë", "Bäcker, Uwe",   "Ahmed, Sara", "Fuß, Hannelore"};
const char* kKinds[] = {"Gehalt", "Stundenlohn", "Urlaubsgeld", "Fahrtkostenzuschuss", "Überstunden"};
const char* kAbsences[] = {"Urlaub", "Krankheit", "Elternzeit", "Fortbildung", "Kind krank"};

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string amount(Random& r) {
  int euros = 100 + r.below(6000);
  std::string text = std::to_string(euros % 1000);
  if (euros >= 1000) text = std::to_string(euros / 1000) + "." + std::string(3 - text.size(), '0') + text;
  return text + "," + two(r.below(100));
}

std::string lohn_line(Random& r, const std::string& client, int employee, int month, int year) {
  std::string date_from = "01." + two(month) + "." + std::to_string(year);
  std::string date_to = "28." + two(month) + "." + std::to_string(year);
  std::string f[18] = {client,
                       std::to_string(1000 + employee),
                       date_from,
                       std::to_string(2000 + r.below(400)),
                       date_to,
                       kNames[r.below(10)],
                       kKinds[r.below(5)],
                       amount(r),
                       "EUR",
                       std::to_string(1 + r.below(6)),
                       amount(r),
                       "",
                       "Steuerklasse " + std::to_string(1 + r.below(6)),
                       "KV 14,6 %",
                       "RV 18,6 %",
                       "",
                       "Kostenstelle " + std::to_string(100 + r.below(900)),
                       "Ende"};
  std::string line = f[0];
  for (int i = 1; i < 18; ++i) line += "^" + f[i];
  return line;
}

std::string fehl_line(Random& r, int employee, int month, int year) {
  int day = 1 + r.below(20);
  std::string from = two(day) + "." + two(month) + "." + std::to_string(year);
  std::string to = two(day + r.below(8)) + "." + two(month) + "." + std::to_string(year);
  return std::to_string(1000 + employee) + "^" + kAbsences[r.below(5)] + "^" + from + "^" + to + "^ganztägig";
}

void write(const std::filesystem::path& path, const std::string& text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string layout = argc >= 8 ? argv[7] : "months";
  if ((argc < 7 || argc > 9) || (layout != "months" && layout != "flat" && layout != "clients") ||
      (layout == "clients" && std::atoi(argv[6]) != 1)) {
    std::fprintf(stderr, "usage: make_corpus DIR MANIFEST CLIENTS MONTHS EMPLOYEES CLIENTS_PER_LOHN_FILE [LAYOUT [ABSENCES]]\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::ofstream manifest(argv[2]);
  int clients = std::atoi(argv[3]), months = std::atoi(argv[4]), employees = std::atoi(argv[5]);
  int per_file = std::atoi(argv[6]);
  const int absences = argc == 9 ? std::atoi(argv[8]) : 1 + employees / 8;
  Random r{42};
  uint64_t files = 0;
  for (int m = 0; m < months; ++m) {
    int month = 1 + m % 12, year = 2020 + m / 12;
    std::string ym = std::to_string(year) + "/" + two(month);
    std::string ym_folder = std::to_string(year) + "-" + two(month);
    std::string lohn_period = std::to_string(month) + "-" + std::to_string(year);
    std::string fehl_period = two(month) + "." + std::to_string(year);
    for (int first = 0; first < clients; first += per_file) {
      std::string text;
      for (int c = first; c < clients && c < first + per_file; ++c) {
        std::string client = "0" + std::to_string(10000 + c * 7);
        for (int e = 0; e < employees; ++e) text += lohn_line(r, client, e, month, year) + "\r\n";
      }
      bool invalid = r.below(100) < 3;  // a few percent of files carry one broken line
      if (invalid) text += "kaputt^" + std::to_string(first) + "\r\n";
      std::string folder = layout == "flat"      ? ""
                           : layout == "clients" ? "0" + std::to_string(10000 + first * 7) + "/" + ym_folder + "/"
                                                 : ym + "/lohn/";
      std::string rel = folder + "Lohnexport_" + std::to_string(first / per_file) + "-" + lohn_period + ".txt";
      write(dir / rel, text);
      if (!invalid) manifest << "L\t./" << rel << "\t" << lohn_period << "\n";
      ++files;
    }
    for (int c = 0; c < clients; ++c) {
      std::string client = "0" + std::to_string(10000 + c * 7);
      std::string text;
      for (int e = 0; e < absences; ++e) text += fehl_line(r, e, month, year) + "\n";
      bool invalid = r.below(100) < 3;
      if (invalid) text += "x^^^^\n";
      std::string folder = layout == "flat"      ? ""
                           : layout == "clients" ? client + "/" + ym_folder + "/"
                                                 : ym + "/fehlzeiten/";
      std::string rel = folder + client + "_" + fehl_period + "_Fehlzeiten.txt";
      write(dir / rel, text);
      if (!invalid) manifest << "F\t./" << rel << "\t" << client << "\t" << fehl_period << "\n";
      ++files;
    }
  }
  std::printf("%llu files\n", static_cast<unsigned long long>(files));
  return 0;
}
