// The least work any correct converter must do, without validating anything:
// walk the working directory, read every file the manifest lists as accepted
// whole, and write each group's lines with CR LF to NAME.tmp, fsync, rename.
//
// copy_baseline MANIFEST   (run in the corpus folder)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/writing.h"
#include "manifest.h"

namespace {

std::string read_whole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  std::string text;
  if (fd < 0) return text;
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::lseek(fd, 0, SEEK_SET);
  text.resize(static_cast<size_t>(size));
  size_t used = 0;
  while (used < text.size()) {
    ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  text.resize(used);
  ::close(fd);
  return text;
}

using Groups = std::map<std::pair<std::string, std::string>, std::vector<std::string_view>>;

void write_groups(const char* prefix, const Groups& groups) {
  std::string block;
  for (const auto& [key, lines] : groups) {
    std::string name = converter::formats::output_file_name(prefix, {key.first, key.second});
    std::string tmp = name + ".tmp";
    block.clear();
    for (std::string_view line : lines) {
      block.append(line);
      block.append("\r\n");
    }
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const char* p = block.data();
    size_t left = block.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n <= 0) std::abort();
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    std::rename(tmp.c_str(), name.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::unordered_map<std::string, Accepted> accepted = read_manifest(argv[1]);

  std::vector<std::unique_ptr<std::string>> texts;
  Groups lohn, fehlzeiten;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator("."); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file() || it->is_symlink()) continue;
    auto found = accepted.find(it->path().string());
    if (found == accepted.end()) continue;
    texts.push_back(std::make_unique<std::string>(read_whole(found->first)));
    std::string_view text = *texts.back();
    std::vector<std::string_view>* group = nullptr;
    std::string_view group_client;
    while (!text.empty()) {
      size_t feed = text.find('\n');
      std::string_view piece = text.substr(0, feed);
      text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
      if (feed != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      std::string_view client = found->second.kind == 'L' ? piece.substr(0, piece.find('^'))
                                                           : std::string_view(found->second.client);
      if (group == nullptr || client != group_client) {
        Groups& groups = found->second.kind == 'L' ? lohn : fehlzeiten;
        group = &groups[{std::string(client), found->second.period}];
        group_client = client;
      }
      group->push_back(piece);
    }
  }
  write_groups("Lohn", lohn);
  write_groups("Fehlzeiten", fehlzeiten);
  return 0;
}
