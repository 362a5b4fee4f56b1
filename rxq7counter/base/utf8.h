// Small UTF-8 helpers for the name rules: decoding one code point, Unicode white space, and
// cutting a text to a byte budget without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvr::utf8 {

// Decodes the code point starting at s[i]; sets len to its byte length (at least 1). An invalid
// or truncated sequence decodes as U+FFFD with length 1.
char32_t decode(std::string_view s, size_t i, size_t& len);

// True for the characters Unicode lists as White_Space (ASCII blanks, NEL, NBSP, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool isSpace(char32_t c);

// Appends the UTF-8 bytes of code point c (at most U+10FFFF).
void append(std::string& out, char32_t c);

// The text without Unicode white space at either end.
std::string trimSpace(std::string_view s);

// The longest prefix of s of at most maxBytes bytes that ends on a character boundary.
std::string cutBytes(std::string_view s, size_t maxBytes);

}  // namespace kvr::utf8
