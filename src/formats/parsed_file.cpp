#include "formats/parsed_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "formats/lines.h"

namespace converter::formats {
namespace {

struct LineRef {
  size_t start;
  size_t length;
  uint32_t client;
};

// Line and client bookkeeping of one file.
struct Scratch {
  std::vector<LineRef> lines;
  std::vector<std::string_view> clients;  // in order of first appearance
  std::unordered_map<std::string_view, uint32_t> client_index;
  std::vector<size_t> first_start, count, bytes;  // per client
};

}  // namespace

ParseResult parse_text_file(const std::filesystem::path& path, std::string abrechnungszeitraum,
                            std::string_view file_mandant, LineCheck check) {
  auto read = io::read_text_file(path);
  if (!read) return std::unexpected(FormatError::io_error(std::move(read.error())));
  ParsedFile parsed{std::move(abrechnungszeitraum), std::move(*read), {}};
  std::string_view text = parsed.bytes.view();

  Scratch s;
  uint32_t current = UINT32_MAX;
  size_t runs = 0;
  bool crlf_everywhere = true;
  std::optional<FormatError> invalid;
  for_each_line(text, [&](std::string_view line) {
    auto mandant = check(line, file_mandant);
    if (!mandant) {
      invalid = std::move(mandant.error());
      return false;
    }
    if (current == UINT32_MAX || *mandant != s.clients[current]) {
      auto [it, added] = s.client_index.try_emplace(*mandant, static_cast<uint32_t>(s.clients.size()));
      if (added) s.clients.push_back(*mandant);
      current = it->second;
      ++runs;
    }
    size_t start = static_cast<size_t>(line.data() - text.data());
    size_t after = start + line.size();
    crlf_everywhere = crlf_everywhere && text.size() - after >= 2 && text[after] == '\r' && text[after + 1] == '\n';
    s.lines.push_back({start, line.size(), current});
    return true;
  });
  if (invalid) return std::unexpected(std::move(*invalid));
  if (s.lines.empty()) return ParsedFile{std::move(parsed.abrechnungszeitraum), {}, {}};

  const size_t n = s.clients.size();
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return s.clients[a] < s.clients[b]; });
  s.first_start.assign(n, SIZE_MAX);
  s.count.assign(n, 0);
  s.bytes.assign(n, 0);
  for (const LineRef& line : s.lines) {
    s.first_start[line.client] = std::min(s.first_start[line.client], line.start);
    ++s.count[line.client];
    s.bytes[line.client] += line.length + 2;
  }

  std::vector<ParsedFile::Part> parts;
  parts.reserve(n);
  if (crlf_everywhere && runs == n) {
    // Already in output form, each client's lines together: the parts are slices,
    // each as long as its lines with their CR LF.
    for (uint32_t c : order) {
      parts.push_back({std::string(s.clients[c]),
                       {text.substr(s.first_start[c], s.bytes[c]), s.count[c]}});
    }
    parsed.parts = std::move(parts);
    return parsed;
  }

  // Otherwise copy the lines, client by client, each followed by CR LF.
  std::vector<size_t> cursor(n);
  size_t total = 0;
  for (uint32_t c : order) {
    cursor[c] = total;
    total += s.bytes[c];
  }
  io::Buffer out(total);
  for (const LineRef& line : s.lines) {
    char* to = out.data() + cursor[line.client];
    std::memcpy(to, text.data() + line.start, line.length);
    to[line.length] = '\r';
    to[line.length + 1] = '\n';
    cursor[line.client] += line.length + 2;
  }
  std::string_view written = out.view();
  size_t offset = 0;
  for (uint32_t c : order) {
    parts.push_back({std::string(s.clients[c]), {written.substr(offset, s.bytes[c]), s.count[c]}});
    offset += s.bytes[c];
  }
  parsed.bytes = std::move(out);  // the input's text is released here
  parsed.parts = std::move(parts);
  return parsed;
}

}  // namespace converter::formats
