/*
 * trimSpace and cutBytes step through text with decode, whose length is never zero, so their loops
 * advance even over malformed bytes. They only find offsets and copy a slice of the input, so bad
 * bytes inside it stay as they were instead of becoming U+FFFD. append goes the other way, from
 * code point to bytes.
 */
#include "base/utf8.h"

namespace kvr::utf8 {

char32_t decode(std::string_view s, size_t i, size_t& len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  len = 1;
  if (c < 0x80) return c;
  size_t n;
  char32_t cp;
  // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so these and
  // stray continuation bytes fall through to U+FFFD.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0xFFFD;
  }
  if (i + n > s.size()) return 0xFFFD;
  for (size_t k = 1; k < n; k++) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six bits: E3 81 82 gives 0x3, then 0xC1, then 0x3042.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Reject overlong forms, surrogates and values beyond U+10FFFF.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0xFFFD;
  }
  len = n;
  return cp;
}

bool isSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trimSpace(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end) {
    size_t len;
    char32_t c = decode(s, begin, len);
    if (!isSpace(c)) break;
    begin += len;
  }
  // Walk forward to find where the trailing run of white space starts.
  size_t lastNonSpaceEnd = begin;
  // Inner white space advances i alone; the next visible character then takes it in. Text of
  // nothing but blanks leaves an empty slice.
  for (size_t i = begin; i < end;) {
    size_t len;
    char32_t c = decode(s, i, len);
    i += len;
    if (!isSpace(c)) lastNonSpaceEnd = i;
  }
  return std::string(s.substr(begin, lastNonSpaceEnd - begin));
}

std::string cutBytes(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  size_t end = 0;
  while (end < s.size()) {
    size_t len;
    decode(s, end, len);
    // With three-byte characters and a budget of 4, end stops at 3.
    if (end + len > maxBytes) break;
    end += len;
  }
  return std::string(s.substr(0, end));
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace kvr::utf8
