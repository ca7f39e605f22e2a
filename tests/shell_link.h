// Writes the bytes of a Windows shell link (.lnk) as [MS-SHLLINK] lays them
// out, with the parts a test asks for: for the parser's tests, the folder
// checks' and the fuzz target's seeds.
#pragma once

#include <cstdint>
#include <string>

namespace converter::testing {

struct ShellLink {
  uint32_t attributes = 0x20;  // FILE_ATTRIBUTE_ARCHIVE; 0x10 for a folder
  std::string id_list;         // the IDList's bytes, if any (not parsed)
  // LinkInfo, where either is set: UTF-8 (ASCII, or in Unicode fields).
  std::string local_base_path, net_name, common_path_suffix;
  bool unicode_link_info = false;  // the Unicode offsets and strings beside the code page's
  bool force_no_link_info = false;
  uint32_t local_base_path_offset = 0;        // another offset than the right one, if not 0
  bool unterminated_local_base_path = false;  // the LinkInfo ends inside the path
  // StringData, where set (in Unicode).
  std::string name, relative_path, arguments;
  // ExtraData.
  std::string environment_target;
  bool darwin = false;

  std::string bytes() const {
    bool info = !local_base_path.empty() || !net_name.empty();
    uint32_t flags = 0x80;  // IsUnicode
    if (!id_list.empty()) flags |= 0x01;
    if (info) flags |= 0x02;
    if (!name.empty()) flags |= 0x04;
    if (!relative_path.empty()) flags |= 0x08;
    if (!arguments.empty()) flags |= 0x20;
    if (!environment_target.empty()) flags |= 0x200;
    if (darwin) flags |= 0x1000;
    if (force_no_link_info) flags |= 0x100;
    std::string out = u32(0x4C) + std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16) +
                      u32(flags) + u32(attributes) + std::string(24, '\0') + u32(0) + u32(0) + u32(1) +
                      std::string(12, '\0');
    if (!id_list.empty()) out += u16(static_cast<uint16_t>(id_list.size() + 2)) + id_list + u16(0);
    if (info) out += link_info();
    for (const std::string* text : {&name, &relative_path, &arguments}) {
      if (text->empty()) continue;
      std::string units = utf16(*text);
      out += u16(static_cast<uint16_t>(units.size() / 2)) + units;
    }
    if (!environment_target.empty()) out += path_block(0xA0000001, environment_target);
    if (darwin) out += path_block(0xA0000006, "[Lohn]>x");
    return out + u32(0);  // the terminal block
  }

  static std::string u16(uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
  static std::string u32(uint32_t value) { return u16(value & 0xFFFF) + u16(static_cast<uint16_t>(value >> 16)); }
  // UTF-8 as UTF-16LE (two- and three-byte sequences, enough for umlauts), ending in a NUL unit.
  static std::string utf16(const std::string& text, bool terminated = false) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
      auto c = static_cast<unsigned char>(text[i]);
      uint32_t unit = c;
      if (c >= 0xE0) {
        unit = (c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
        i += 3;
      } else if (c >= 0xC0) {
        unit = (c & 0x1F) << 6 | (text[i + 1] & 0x3F);
        i += 2;
      } else {
        ++i;
      }
      out += u16(static_cast<uint16_t>(unit));
    }
    return terminated ? out + u16(0) : out;
  }
  // UTF-8 in the code page: ASCII as it is, anything else '?'.
  static std::string ansi(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) {
        out += text[i];
      } else if (c >= 0xC0) {
        out += '?';
      }
    }
    return out + '\0';
  }

 private:
  std::string link_info() const {
    uint32_t header = unicode_link_info ? 0x24 : 0x1C;
    std::string body;  // after the header
    auto at = [&] { return static_cast<uint32_t>(header + body.size()); };
    uint32_t flags = 0, volume = 0, local = 0, network = 0, suffix = 0, local_unicode = 0, suffix_unicode = 0;
    if (!local_base_path.empty()) {
      flags |= 1;
      volume = at();
      body += u32(17) + u32(3) + u32(0x1234ABCD) + u32(16) + std::string(1, '\0');  // DRIVE_FIXED, no label
      local = at();
      body += ansi(local_base_path);
    }
    if (!net_name.empty()) {
      flags |= 2;
      network = at();
      std::string names = ansi(net_name) + std::string(1, '\0');  // no device name
      if (unicode_link_info) {
        uint32_t unicode = 0x1C + static_cast<uint32_t>(names.size());
        body += u32(static_cast<uint32_t>(0x1C + names.size() + utf16(net_name, true).size() + 2)) + u32(0) +
                u32(0x1C) + u32(0x1C + static_cast<uint32_t>(names.size()) - 1) + u32(0) + u32(unicode) + u32(0) +
                names + utf16(net_name, true) + u16(0);
      } else {
        body += u32(static_cast<uint32_t>(0x14 + names.size())) + u32(0) + u32(0x14) +
                u32(0x14 + static_cast<uint32_t>(names.size()) - 1) + u32(0) + names;
      }
    }
    suffix = at();
    body += ansi(common_path_suffix);
    if (unicode_link_info) {
      if (!local_base_path.empty()) {
        local_unicode = at();
        body += utf16(local_base_path, true);
      }
      suffix_unicode = at();
      body += utf16(common_path_suffix, true);
    }
    if (local_base_path_offset) local = local_base_path_offset;
    std::string head = u32(header + static_cast<uint32_t>(body.size())) + u32(header) + u32(flags) + u32(volume) +
                       u32(local) + u32(network) + u32(suffix);
    if (unicode_link_info) head += u32(local_unicode) + u32(suffix_unicode);
    std::string info = head + body;
    if (unterminated_local_base_path) {
      info = head.substr(0, 0) + u32(local + static_cast<uint32_t>(local_base_path.size())) + head.substr(4) +
             body.substr(0, local - header + local_base_path.size());
    }
    return info;
  }

  static std::string path_block(uint32_t signature, const std::string& target) {
    std::string ansi_part = ansi(target), unicode_part = utf16(target, true);
    ansi_part.resize(260, '\0');
    unicode_part.resize(520, '\0');
    return u32(0x314) + u32(signature) + ansi_part + unicode_part;
  }
};

}  // namespace converter::testing
