// The least work a converter that held nothing would do: read each file the
// manifest lists as accepted, in the order the program reads them (the folder is
// walked only for that order), with one reused buffer, and append each run of one
// client's lines, with CR LF, to its summary's NAME.tmp in one write; at the end
// fsync and rename every file. A converter must hold every accepted line until
// all files are read (its statistics come before writing), so this is a floor
// below any real one, which bench/run.sh compares the program with.
//
// stream_floor MANIFEST   (run in the corpus folder)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/writing.h"
#include "manifest.h"

namespace {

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
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::unordered_map<std::string, Accepted> accepted = read_manifest(argv[1]);

  // A folder of small files has more summaries than a process may have open
  // files: at most kOpenOutputs stay open, the others are opened again to append.
  constexpr size_t kOpenOutputs = 512;
  std::vector<Output*> open_outputs;
  std::map<std::pair<std::string, std::string>, Output> outputs[2];  // Lohn, Fehlzeiten
  auto output_for = [&](const Accepted& file, std::string_view client) -> Output& {
    auto& groups = outputs[file.kind == 'L' ? 0 : 1];
    auto [it, added] = groups.try_emplace({std::string(client), file.period});
    Output& output = it->second;
    if (added) {
      output.name = converter::formats::output_file_name(file.kind == 'L' ? "Lohn" : "Fehlzeiten",
                                                         {it->first.first, it->first.second});
    }
    if (output.fd < 0) {
      if (open_outputs.size() == kOpenOutputs) {
        for (Output* open : open_outputs) ::close(std::exchange(open->fd, -1));
        open_outputs.clear();
      }
      int flags = O_WRONLY | O_CREAT | (added ? O_TRUNC : O_APPEND);
      output.fd = ::open((output.name + ".tmp").c_str(), flags, 0666);
      if (output.fd < 0) std::abort();
      open_outputs.push_back(&output);
    }
    return output;
  };

  std::string buffer;  // reused: grows to the largest file, never shrinks
  std::string run;     // one client's lines of one file, in output form
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator("."); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file() || it->is_symlink()) continue;
    auto found = accepted.find(it->path().string());
    if (found == accepted.end()) continue;
    const Accepted& file = found->second;
    int fd = ::open(found->first.c_str(), O_RDONLY);
    if (fd < 0) continue;
    off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    if (buffer.size() < static_cast<size_t>(size)) buffer.resize(static_cast<size_t>(size));
    size_t used = 0;
    for (ssize_t n; used < static_cast<size_t>(size) && (n = ::read(fd, buffer.data() + used, size - used)) > 0;) {
      used += static_cast<size_t>(n);
    }
    ::close(fd);
    std::string_view text(buffer.data(), used);
    std::string_view run_client;
    while (!text.empty()) {
      size_t feed = text.find('\n');
      std::string_view line = text.substr(0, feed);
      text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::string_view client = file.kind == 'L' ? line.substr(0, line.find('^')) : std::string_view(file.client);
      if (!run.empty() && client != run_client) {
        write_all(output_for(file, run_client).fd, run);
        run.clear();
      }
      run_client = client;
      run.append(line);
      run.append("\r\n");
    }
    if (!run.empty()) write_all(output_for(file, run_client).fd, run);
    run.clear();
  }
  for (auto& groups : outputs) {
    for (auto& [key, output] : groups) {
      if (output.fd < 0) output.fd = ::open((output.name + ".tmp").c_str(), O_WRONLY);
      ::fsync(output.fd);
      ::close(output.fd);
      std::rename((output.name + ".tmp").c_str(), output.name.c_str());
    }
  }
  return 0;
}
