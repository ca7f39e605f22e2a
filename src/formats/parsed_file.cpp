#include "formats/parsed_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "io/file.h"

#include "formats/lines.h"

namespace converter::formats {
namespace {

struct LineRef {
  size_t start;  // in the file's text
  size_t length;
  uint32_t client;  // index into CheckedLines::clients
};

// A file's lines, each checked, with the client it belongs to.
struct CheckedLines {
  std::vector<LineRef> lines;
  std::vector<std::string_view> clients;  // in order of first appearance
  // Every line ends in CR LF and each client's lines stand together: the text
  // is already what the summaries get.
  bool in_output_form = true;
};

// Checks every line of text; the InvalidLine of the first line check refuses.
std::expected<CheckedLines, FormatError> check_lines(std::string_view text, std::string_view file_mandant,
                                                     LineCheck check) {
  CheckedLines checked;
  std::unordered_map<std::string_view, uint32_t> client_index;
  uint32_t current = UINT32_MAX;
  size_t runs = 0;  // changes of client from one line to the next, plus one
  std::optional<FormatError> invalid;
  for_each_line(text, [&](std::string_view line) {
    auto mandant = check(line, file_mandant);
    if (!mandant) {
      invalid = std::move(mandant.error());
      return false;
    }
    if (current == UINT32_MAX || *mandant != checked.clients[current]) {
      auto [it, added] = client_index.try_emplace(*mandant, static_cast<uint32_t>(checked.clients.size()));
      if (added) checked.clients.push_back(*mandant);
      current = it->second;
      ++runs;
    }
    size_t start = static_cast<size_t>(line.data() - text.data());
    size_t after = start + line.size();
    checked.in_output_form =
        checked.in_output_form && text.size() - after >= 2 && text[after] == '\r' && text[after + 1] == '\n';
    checked.lines.push_back({start, line.size(), current});
    return true;
  });
  if (invalid) return std::unexpected(std::move(*invalid));
  checked.in_output_form = checked.in_output_form && runs == checked.clients.size();
  return checked;
}

// One client's lines in output form: where they start, how many, how many bytes with CR LF.
struct ClientLines {
  uint32_t client;
  size_t start = SIZE_MAX;
  size_t count = 0;
  size_t bytes = 0;
};

// Per client, ascending by Mandantennummer, its lines' place in the text.
std::vector<ClientLines> lines_by_client(const CheckedLines& checked) {
  std::vector<ClientLines> by_client(checked.clients.size());
  for (uint32_t c = 0; c < by_client.size(); ++c) by_client[c].client = c;
  for (const LineRef& line : checked.lines) {
    ClientLines& client = by_client[line.client];
    client.start = std::min(client.start, line.start);
    ++client.count;
    client.bytes += line.length + 2;  // the line and its CR LF
  }
  std::sort(by_client.begin(), by_client.end(), [&](const ClientLines& a, const ClientLines& b) {
    return checked.clients[a.client] < checked.clients[b.client];
  });
  return by_client;
}

// The lines copied client by client to out, each followed by CR LF; each
// client's start becomes its place in the copy.
void copy_in_output_form(std::string_view text, const CheckedLines& checked, std::vector<ClientLines>& by_client,
                         char* out) {
  std::vector<size_t> cursor(checked.clients.size());
  size_t total = 0;
  for (ClientLines& client : by_client) {
    client.start = cursor[client.client] = total;
    total += client.bytes;
  }
  for (const LineRef& line : checked.lines) {
    char* to = out + cursor[line.client];
    std::memcpy(to, text.data() + line.start, line.length);
    to[line.length] = '\r';
    to[line.length + 1] = '\n';
    cursor[line.client] += line.length + 2;  // the line and its CR LF
  }
}

// Files up to this size are read into a buffer each thread keeps, since reused
// memory is far cheaper to fill than fresh; what is kept is then copied once.
constexpr size_t kReadBufferSize = size_t{1} << 20;

// The buffer of this thread; of kReadBufferSize unless a larger file is being parsed.
io::Buffer& read_buffer() {
  thread_local io::Buffer buffer;
  if (buffer.size() != kReadBufferSize) buffer = io::Buffer(kReadBufferSize);
  return buffer;
}

}  // namespace

ParseResult parse_text_file(const std::filesystem::path& path, std::string abrechnungszeitraum,
                            std::string_view file_mandant, LineCheck check, util::Arena& arena) {
  io::Buffer& buffer = read_buffer();
  // A larger block goes with its file, whatever became of it: a refused file of
  // gigabytes is not held on while its refusal is logged.
  struct LetGoOfLarger {
    io::Buffer& buffer;
    ~LetGoOfLarger() {
      if (buffer.size() > kReadBufferSize) buffer = io::Buffer();
    }
  } let_go{buffer};
  auto read = io::read_text_file(path, buffer);
  if (!read) return std::unexpected(FormatError::io_error(std::move(read.error())));
  std::string_view text = *read;
  auto checked = check_lines(text, file_mandant, check);
  if (!checked) return std::unexpected(std::move(checked.error()));
  ParsedFile parsed{std::move(abrechnungszeitraum), {}};
  if (checked->lines.empty()) return parsed;

  // The entries, in output form, go where they stay until the summaries are
  // written: a large file already in that form stays in the block it was read
  // into; every other file is copied into the arena, into that form if need be.
  std::vector<ClientLines> by_client = lines_by_client(*checked);
  std::string_view kept;
  if (checked->in_output_form && buffer.size() > kReadBufferSize) {
    kept = text;
    arena.adopt(buffer.release());
  } else {
    size_t total = 0;
    for (const ClientLines& client : by_client) total += client.bytes;
    char* out = arena.allocate(total);
    if (checked->in_output_form) {
      std::memcpy(out, text.data(), total);  // the text is exactly its lines with CR LF
    } else {
      copy_in_output_form(text, *checked, by_client, out);
    }
    kept = std::string_view(out, total);
  }
  for (const ClientLines& client : by_client) {
    parsed.parts.push_back({std::string(checked->clients[client.client]),
                            {kept.substr(client.start, client.bytes), client.count}});
  }
  return parsed;
}

}  // namespace converter::formats
