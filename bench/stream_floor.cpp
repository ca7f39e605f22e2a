// The least work a converter that held nothing would do: walk nothing, read each
// file the manifest lists as accepted with one reused buffer, append each line
// with CR LF to its group's NAME.tmp through a small buffer, and at the end fsync
// and rename every file. A converter must hold every accepted line until all
// files are read (its statistics come before writing), so this is a floor below
// any real one, which bench/run.sh compares the program with.
//
// stream_floor MANIFEST   (run in the corpus folder)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/writing.h"

namespace {

constexpr size_t kOutputBuffer = 64 * 1024;

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) std::abort();
    data.remove_prefix(static_cast<size_t>(n));
  }
}

struct Output {
  std::string name;
  int fd = -1;
  std::string pending;

  void append(std::string_view line) {
    if (pending.size() + line.size() + 2 > kOutputBuffer) flush();
    pending.append(line);
    pending.append("\r\n");
  }
  void flush() {
    write_all(fd, pending);
    pending.clear();
  }
};

struct Accepted {
  std::string path;
  char kind;
  std::string client;  // Fehlzeiten only
  std::string period;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<Accepted> accepted;
  std::ifstream manifest(argv[1]);
  for (std::string line; std::getline(manifest, line);) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      f.push_back(line.substr(start, tab - start));
    }
    f.push_back(line.substr(start));
    if (f[0] == "L") accepted.push_back({f[1], 'L', "", f[2]});
    if (f[0] == "F") accepted.push_back({f[1], 'F', f[2], f[3]});
  }

  std::map<std::pair<std::string, std::string>, Output> outputs[2];  // Lohn, Fehlzeiten
  auto output_for = [&](const Accepted& file, std::string_view client) -> Output& {
    auto& groups = outputs[file.kind == 'L' ? 0 : 1];
    auto [it, added] = groups.try_emplace({std::string(client), file.period});
    if (added) {
      it->second.name = converter::formats::output_file_name(file.kind == 'L' ? "Lohn" : "Fehlzeiten",
                                                             {it->first.first, it->first.second}, std::nullopt);
      it->second.fd = ::open((it->second.name + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (it->second.fd < 0) std::abort();
    }
    return it->second;
  };

  std::string buffer;
  for (const Accepted& file : accepted) {
    int fd = ::open(file.path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    buffer.resize(static_cast<size_t>(size));  // reused: grows to the largest file, never shrinks
    size_t used = 0;
    for (ssize_t n; used < buffer.size() && (n = ::read(fd, buffer.data() + used, buffer.size() - used)) > 0;) {
      used += static_cast<size_t>(n);
    }
    ::close(fd);
    std::string_view text(buffer.data(), used);
    while (!text.empty()) {
      size_t feed = text.find('\n');
      std::string_view line = text.substr(0, feed);
      text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      output_for(file, file.kind == 'L' ? line.substr(0, line.find('^')) : std::string_view(file.client))
          .append(line);
    }
  }
  for (auto& groups : outputs) {
    for (auto& [key, output] : groups) {
      output.flush();
      ::fsync(output.fd);
      ::close(output.fd);
      std::rename((output.name + ".tmp").c_str(), output.name.c_str());
    }
  }
  return 0;
}
