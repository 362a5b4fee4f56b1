// Builds tiny font files for tests: an offset table, a table directory with a filler table and a
// naming table holding exactly the given names. Nothing but what the catalogue reads is present.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace kvr::fontfixture {

struct Name {
  uint16_t plat = 3, enc = 1, lang = 0x0409, id = 1;
  std::string bytes;  // already encoded for the platform
};

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}
inline void set32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) s[at + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
}

// UTF-8 text as UTF-16 big-endian.
inline std::string utf16be(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t len;
    char32_t c = utf8::decode(text, i, len);
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      put16(out, 0xD800 + (c >> 10));
      put16(out, 0xDC00 + (c & 0x3FF));
    } else {
      put16(out, c);
    }
  }
  return out;
}

// A Windows (platform 3, Unicode BMP) name.
inline Name win(uint16_t id, uint16_t lang, std::string_view text) { return {3, 1, lang, id, utf16be(text)}; }
// A Macintosh Roman (platform 1, encoding 0, English) name.
inline Name mac(uint16_t id, std::string_view text) { return {1, 0, 0, id, std::string(text)}; }

// The naming table holding the names.
inline std::string nameTable(const std::vector<Name>& names) {
  std::string t, strings;
  put16(t, 0);
  put16(t, static_cast<uint32_t>(names.size()));
  put16(t, static_cast<uint32_t>(6 + 12 * names.size()));
  for (const auto& n : names) {
    put16(t, n.plat);
    put16(t, n.enc);
    put16(t, n.lang);
    put16(t, n.id);
    put16(t, static_cast<uint32_t>(n.bytes.size()));
    put16(t, static_cast<uint32_t>(strings.size()));
    strings += n.bytes;
  }
  return t + strings;
}

// One font whose offset table sits at `base` in the file it will be part of (table offsets are
// counted from the start of the file).
inline std::string fontAt(uint32_t base, const std::vector<Name>& names) {
  const std::string filler(24, '\x11');
  const std::string name = nameTable(names);
  std::string f;
  put32(f, 0x00010000);
  put16(f, 2);  // tables
  put16(f, 0);
  put16(f, 0);
  put16(f, 0);
  const uint32_t fillerAt = base + 12 + 2 * 16;
  const uint32_t nameAt = fillerAt + static_cast<uint32_t>(filler.size());
  f += "head";
  put32(f, 0);
  put32(f, fillerAt);
  put32(f, static_cast<uint32_t>(filler.size()));
  f += "name";
  put32(f, 0);
  put32(f, nameAt);
  put32(f, static_cast<uint32_t>(name.size()));
  return f + filler + name;
}

inline std::string font(const std::vector<Name>& names) { return fontAt(0, names); }

// A collection ("ttcf") of fonts, each with the given names.
inline std::string collection(const std::vector<std::vector<Name>>& members) {
  std::string c = "ttcf";
  put32(c, 0x00010000);
  put32(c, static_cast<uint32_t>(members.size()));
  const size_t table = c.size();
  c.append(4 * members.size(), '\0');
  for (size_t i = 0; i < members.size(); i++) {
    set32(c, table + 4 * i, static_cast<uint32_t>(c.size()));
    c += fontAt(static_cast<uint32_t>(c.size()), members[i]);
  }
  return c;
}

}  // namespace kvr::fontfixture
