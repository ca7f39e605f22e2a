#include "checks/shortcut.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "io/utf8.h"
#include "util/ascii.h"

namespace converter::checks {
namespace {

// [MS-SHLLINK] 2.1: the header's size and class id, and the LinkFlags bits used here (2.1.1).
constexpr uint32_t kHeaderSize = 0x4C;
constexpr std::string_view kLinkClsid{"\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16};
constexpr uint32_t kHasLinkTargetIdList = 1u << 0, kHasLinkInfo = 1u << 1, kHasName = 1u << 2,
                   kHasRelativePath = 1u << 3, kHasWorkingDir = 1u << 4, kHasArguments = 1u << 5,
                   kHasIconLocation = 1u << 6, kIsUnicode = 1u << 7, kForceNoLinkInfo = 1u << 8;
constexpr uint32_t kAttributeDirectory = 0x10;  // FileAttributesFlags (2.1.2)
// LinkInfoFlags (2.3).
constexpr uint32_t kVolumeIdAndLocalBasePath = 1u << 0, kCommonNetworkRelativeLinkAndPathSuffix = 1u << 1;
// ExtraData blocks (2.5.3, 2.5.4): both 0x314 bytes, a string of 260 bytes then one of 520.
constexpr uint32_t kDarwinSignature = 0xA0000006, kEnvironmentSignature = 0xA0000001, kPathBlockSize = 0x314;
constexpr size_t kMostPathCharacters = 1024;  // far beyond a path Windows opens without a "\\?\" prefix

// Bytes read at a position, never beyond their end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::optional<uint32_t> u32(size_t at) const { return number(at, 4); }
  std::optional<uint32_t> u16(size_t at) const { return number(at, 2); }
  size_t size() const { return bytes_.size(); }
  // The bytes from `at` on, at most `count`.
  std::string_view part(size_t at, size_t count) const {
    return at <= bytes_.size() ? bytes_.substr(at, count) : std::string_view();
  }

 private:
  std::optional<uint32_t> number(size_t at, size_t width) const {
    if (at > bytes_.size() || bytes_.size() - at < width) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes_[at + i]);
    return value;
  }
  std::string_view bytes_;
};

// Text for the screen: each character below U+0020 (and DEL) becomes U+FFFD, and
// at most kMostPathCharacters are kept.
std::string screen_safe(std::string_view utf8) {
  std::string out;
  size_t characters = 0;
  for (char c : utf8) {
    if ((c & 0xC0) != 0x80 && ++characters > kMostPathCharacters) break;
    auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7F ? std::string_view("\xEF\xBF\xBD") : std::string_view(&c, 1);
  }
  return out;
}

// A string in the system's code page, which a file does not name: ASCII kept,
// every other byte U+FFFD (an ending, a backslash and a drive are ASCII).
std::string ansi_text(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += static_cast<unsigned char>(c) < 0x80 ? std::string_view(&c, 1) : "\xEF\xBF\xBD";
  return screen_safe(out);
}

// UTF-16LE code units as UTF-8 (an odd last byte is dropped).
std::string unicode_text(std::string_view bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return screen_safe(io::utf16_to_utf8_lossy(units));
}

// A NUL-terminated string within `bytes` from `at`: none where it does not end there.
std::optional<std::string> ansi_at(std::string_view bytes, size_t at) {
  if (at >= bytes.size()) return std::nullopt;
  size_t end = bytes.find('\0', at);
  if (end == std::string_view::npos) return std::nullopt;
  return ansi_text(bytes.substr(at, end - at));
}
std::optional<std::string> unicode_at(std::string_view bytes, size_t at) {
  for (size_t end = at; end + 1 < bytes.size(); end += 2) {
    if (bytes[end] == '\0' && bytes[end + 1] == '\0') return unicode_text(bytes.substr(at, end - at));
  }
  return std::nullopt;
}

std::string joined_path(std::string base, std::string_view suffix) {
  if (!suffix.empty() && !base.empty() && !base.ends_with('\\')) base += '\\';
  return base + std::string(suffix);
}

// The path a LinkInfo structure (2.3) names, in the bytes of the structure alone.
std::optional<std::string> link_info_path(std::string_view info) {
  Reader read(info);
  auto header_size = read.u32(4), flags = read.u32(8);
  auto local_offset = read.u32(16), network_offset = read.u32(20), suffix_offset = read.u32(24);
  if (!header_size || !flags || !local_offset || !network_offset || !suffix_offset || *header_size < 0x1C) {
    return std::nullopt;
  }
  std::optional<uint32_t> local_unicode, suffix_unicode;
  if (*header_size >= 0x24) {
    local_unicode = read.u32(28);
    suffix_unicode = read.u32(32);
  }
  std::optional<std::string> suffix = suffix_unicode && *suffix_unicode ? unicode_at(info, *suffix_unicode)
                                                                          : ansi_at(info, *suffix_offset);
  if (*flags & kVolumeIdAndLocalBasePath) {
    std::optional<std::string> base = local_unicode && *local_unicode ? unicode_at(info, *local_unicode)
                                                                        : ansi_at(info, *local_offset);
    if (base && !base->empty()) return joined_path(*base, suffix.value_or(""));
  }
  if (*flags & kCommonNetworkRelativeLinkAndPathSuffix) {
    // CommonNetworkRelativeLink (2.3.2): its size, flags, NetNameOffset, and
    // NetNameOffsetUnicode where NetNameOffset is above 0x14.
    auto size = read.u32(*network_offset);
    if (!size || *size < 0x14) return std::nullopt;
    std::string_view link = read.part(*network_offset, *size);
    Reader in_link(link);
    auto net_name = in_link.u32(8);
    if (!net_name) return std::nullopt;
    std::optional<std::string> name;
    if (*net_name > 0x14) {
      if (auto unicode = in_link.u32(20)) name = unicode_at(link, *unicode);
    }
    if (!name) name = ansi_at(link, *net_name);
    if (name && !name->empty()) return joined_path(*name, suffix.value_or(""));
  }
  return std::nullopt;
}

}  // namespace

ShortcutTarget shell_link_target(std::string_view bytes) {
  Reader read(bytes);
  ShortcutTarget target;
  auto flags = read.u32(0x14), attributes = read.u32(0x18);
  if (read.u32(0) != kHeaderSize || read.part(4, 16) != kLinkClsid || !flags || !attributes) return target;
  size_t at = kHeaderSize;
  if (*flags & kHasLinkTargetIdList) {  // LinkTargetIDList (2.2): skipped by its size
    auto size = read.u16(at);
    if (!size) return target;
    at += 2 + *size;
  }
  std::optional<std::string> path;
  if (*flags & kHasLinkInfo) {
    auto size = read.u32(at);
    if (!size || *size < 0x1C || *size > read.size() - std::min(at, read.size())) return target;
    if (!(*flags & kForceNoLinkInfo)) path = link_info_path(read.part(at, *size));
    at += *size;
  }
  // StringData (2.4), in this order; each a count of characters, then the characters.
  const bool unicode = *flags & kIsUnicode;
  std::optional<std::string> relative;
  for (uint32_t flag : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
    if (!(*flags & flag)) continue;
    auto count = read.u16(at);
    if (!count) return target;
    size_t length = unicode ? 2 * size_t{*count} : *count;
    if (read.size() - std::min(at + 2, read.size()) < length) return target;
    if (flag == kHasRelativePath) {
      std::string_view text = read.part(at + 2, length);
      relative = unicode ? unicode_text(text) : ansi_text(text);
    }
    at += 2 + length;
  }
  // ExtraData (2.5): blocks of a size and a signature, up to a terminal block of a size below 4.
  bool advertised = false;
  std::optional<std::string> environment_path;
  for (auto size = read.u32(at); size && *size >= 8 && *size <= read.size() - at; size = read.u32(at)) {
    auto signature = read.u32(at + 4);
    if (*size >= kPathBlockSize && (signature == kEnvironmentSignature || signature == kDarwinSignature)) {
      std::string_view block = read.part(at, kPathBlockSize);
      if (signature == kDarwinSignature) {
        advertised = true;
      } else {
        environment_path = unicode_at(block.substr(268, 520), 0);
        if (!environment_path || environment_path->empty()) environment_path = ansi_at(block.substr(8, 260), 0);
      }
    }
    at += *size;
  }
  if (!path || path->empty()) path = environment_path;
  target.folder = *attributes & kAttributeDirectory;
  if ((path && !path->empty()) || (relative && !relative->empty())) {
    target.what = ShortcutTarget::Path;
    target.path = path.value_or("");
    target.relative_path = relative.value_or("");
    if (!target.path.empty() && (target.path.ends_with('\\') || target.path.ends_with(':'))) target.folder = true;
  } else if (advertised) {
    target.what = ShortcutTarget::Application;
  } else if (target.folder) {
    target.what = ShortcutTarget::Path;  // a folder known by its item ids alone
  }
  return target;
}

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%20" as a blank; what is no escape stays.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The scheme of a URL ("http"), lower case: two or more letters, digits, '+',
// '-' or '.' before a colon, the first a letter (so "C:" is a drive, not one).
std::string scheme_of(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon < 2) return "";
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(url[0])) return "";
  for (char c : url.substr(0, colon)) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return "";
  }
  return util::lower_ascii(url.substr(0, colon));
}

}  // namespace

ShortcutTarget internet_shortcut_target(std::string_view bytes) {
  ShortcutTarget target;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  bool in_section = false;
  std::optional<std::string_view> url;
  for (size_t start = 0; start < bytes.size() && !url;) {
    size_t end = bytes.find('\n', start);
    std::string_view line = trimmed(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    start = end == std::string_view::npos ? bytes.size() : end + 1;
    if (line.starts_with('[')) {
      in_section = util::lower_ascii(line) == "[internetshortcut]";
    } else if (size_t equals = line.find('='); in_section && equals != std::string_view::npos &&
                                                util::lower_ascii(trimmed(line.substr(0, equals))) == "url") {
      url = trimmed(line.substr(equals + 1));
    }
  }
  if (!url || url->empty()) return target;
  std::string scheme = scheme_of(*url);
  if (!scheme.empty() && scheme != "file") {
    target.what = ShortcutTarget::WebAddress;
    return target;
  }
  std::string_view path = *url;
  if (scheme == "file") {
    path.remove_prefix(5);  // "file:"
    if (path.starts_with("///")) {
      path.remove_prefix(3);  // file:///C:/x
    } else if (path.starts_with("//")) {
      path.remove_prefix(2);  // file://server/share/x
      if (!path.starts_with("localhost/")) {
        target.path = "\\\\";
      } else {
        path.remove_prefix(10);
      }
    }
  }
  std::string decoded = percent_decoded(path);
  for (char& c : decoded) {
    if (c == '/') c = '\\';
  }
  target.what = ShortcutTarget::Path;
  target.path = screen_safe(io::to_utf8_lossy(target.path + decoded));
  target.folder = target.path.ends_with('\\') || target.path.ends_with(':');
  return target;
}

namespace {

// The parts of a path, by either separator, without empty ones.
std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A full path as Windows compares it: backslashes, ASCII lower case, no "\\?\"
// (nor "\\?\UNC\", which is "\\"), no separator at its end.
std::string comparable(std::string_view path) {
  std::string text = util::lower_ascii(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  if (text.starts_with("\\\\?\\unc\\")) {
    text = "\\\\" + text.substr(8);
  } else if (text.starts_with("\\\\?\\")) {
    text.erase(0, 4);
  }
  while (text.size() > 1 && text.ends_with('\\')) text.pop_back();
  return text;
}

bool is_full_path(std::string_view path) {
  return path.starts_with('\\') || path.starts_with('/') || (path.size() >= 2 && path[1] == ':');
}

}  // namespace

bool points_inside(const ShortcutTarget& target, std::string_view from, std::string_view root) {
  if (target.what != ShortcutTarget::Path) return false;
  if (!target.relative_path.empty() && !is_full_path(target.relative_path)) {
    long depth = 0;
    for (std::string_view part : parts_of(from)) depth += part != ".";
    bool climbed_out = false;
    for (std::string_view part : parts_of(target.relative_path)) {
      if (part == "..") {
        climbed_out |= --depth < 0;
      } else if (part != ".") {
        ++depth;
      }
    }
    if (!climbed_out) return true;
  }
  if (target.path.empty() || root.empty()) return false;
  std::string path = comparable(target.path), base = comparable(root);
  if (base == "\\") return path.starts_with(base);  // the root of all (POSIX "/")
  return path == base || (path.starts_with(base) && path[base.size()] == '\\');
}

}  // namespace converter::checks
