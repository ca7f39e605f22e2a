// The manifest make_corpus writes beside a corpus: one line per accepted file,
// "L<TAB>path<TAB>period" or "F<TAB>path<TAB>client<TAB>period".
#pragma once

#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

struct Accepted {
  char kind;           // 'L' (Lohn) or 'F' (Fehlzeiten)
  std::string client;  // Fehlzeiten only
  std::string period;
};

// The accepted files by their path as a walk from "." gives it.
inline std::unordered_map<std::string, Accepted> read_manifest(const char* path) {
  std::unordered_map<std::string, Accepted> accepted;
  std::ifstream manifest(path);
  for (std::string line; std::getline(manifest, line);) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      f.push_back(line.substr(start, tab - start));
    }
    f.push_back(line.substr(start));
    if (f[0] == "L") accepted[f[1]] = {'L', "", f[2]};
    if (f[0] == "F") accepted[f[1]] = {'F', f[2], f[3]};
  }
  return accepted;
}
