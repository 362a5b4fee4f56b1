/*
 * Cleans or checks names and paths byte by byte. cleanName and uploadName repair by replacing
 * characters with "_", whereas safeImgPath and safeSubDir change nothing and only accept or
 * refuse. Both checks rely on elementsOK to rule out empty and dot-led path elements.
 * urlPathEscape stands apart and encodes whatever it is given.
 */
#include "base/names.h"

#include <cstdio>

#include "base/utf8.h"

namespace kvr {

namespace {

bool anyOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Elements between "/" must be non-empty and must not begin with "." (no ".", "..", hidden names).
bool elementsOK(std::string_view path) {
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string_view el = path.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                              : slash - start);
    // A leading, trailing or doubled "/" produces an empty element, so "/a", "a/" and "a//b" all
    // fail.
    if (el.empty() || el.front() == '.') return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool imgRestOK(std::string_view rest) {
  size_t slashes = 0;
  for (char c : rest) {
    if (anyOf(c, "\"'<>`\\ ;(){}?#%&")) return false;
    if (c == '/') slashes++;
  }
  // Four slashes allow at most five elements.
  return slashes <= 4 && elementsOK(rest);
}

}  // namespace

std::string cleanName(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // count as control characters.
    if (anyOf(c, "\\/:*?\"<>|") || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  s = utf8::trimSpace(s);
  // Tested after trimming, so " .. " is refused as well.
  if (s.empty() || s == "." || s == "..") return "";
  return utf8::cutBytes(s, 100);
}

bool safeImgPath(std::string_view addr) {
  if (addr.empty()) return true;
  constexpr std::string_view icons = "/icons/", img = "/img/";
  if (addr.substr(0, icons.size()) == icons) {
    std::string_view rest = addr.substr(icons.size());
    // Icons must sit directly in their folder, while /img/ paths may have subfolders.
    return rest.find('/') == std::string_view::npos && imgRestOK(rest);
  }
  if (addr.substr(0, img.size()) == img) return imgRestOK(addr.substr(img.size()));
  return false;
}

std::string safeSubDir(std::string_view path) {
  // "/" needs this early return because elementsOK would refuse its empty elements. An empty
  // result stands for both an empty input and a refusal.
  if (path.empty() || path == "/") return std::string(path);
  if (path.size() > 200) return "";
  for (char c : path) {
    if (anyOf(c, "\"'<>`\\:*?|%#&")) return "";
  }
  if (!elementsOK(path)) return "";
  return std::string(path);
}

std::string uploadName(std::string_view name) {
  std::string s = cleanName(name);
  // Each replacement is one byte for one byte, so cleanName's length limit still holds.
  for (char& c : s) {
    if (anyOf(c, " \t'`;(){}?#%&\"<>\\")) c = '_';
  }
  return s;
}

std::string urlPathEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    // "/" is not in the plain set and becomes %2F, so the result is a single path segment.
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the terminator; c is unsigned, so it never needs more
      // digits.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace kvr
