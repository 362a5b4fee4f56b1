/*
 * Checks the name and path rules by running tables of inputs through the functions and comparing
 * whole results, so a rule that becomes looser or stricter shows up as a changed row. A failing
 * table row prints its input. The tests share no state and touch no disk. The last one goes below
 * the name functions to the UTF-8 decoder and the byte cut.
 */
#include "base/names.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace kvr {
namespace {

// For cleanName and uploadName an empty want means an unusable name; for safeSubDir it means
// refused, except for an empty input, which names the folder itself.
struct Case {
  const char* in;
  const char* want;
};

TEST(Names, CleanName) {
  const Case cases[] = {
      {"a/b:c", "a_b_c"},
      {"  タイトル\u3000", "タイトル"},              // ASCII blanks before, ideographic space after
      {"\u00a0x\u2003", "x"},                        // NBSP and em space are white space too
      {"..", ""},
      {".", ""},
      {"   ", ""},
      {"\u3000\u3000", ""},
      {"", ""},
      {"a\\b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {"tab\there\nnl\x01", "tab_here_nl_"},
      {"\t x \t", "_ x _"},                          // control characters become "_" before the trim
      {"全角！タイトル 2", "全角！タイトル 2"},
      {"...", "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanName(c.in), c.want) << c.in;
}

TEST(Names, CleanNameCutsAtCharacterBoundary) {
  std::string ascii(150, 'a');
  EXPECT_EQ(cleanName(ascii), std::string(100, 'a'));
  // 34 three-byte characters are 102 bytes: the cut keeps 33 whole ones (99 bytes).
  std::string kanji;
  // Each round appends one character of three bytes, so no character ends exactly at byte 100.
  for (int i = 0; i < 34; i++) kanji += "漢";
  std::string cut = cleanName(kanji);
  EXPECT_EQ(cut.size(), 99u);
  EXPECT_EQ(cut, kanji.substr(0, 99));
  // No second trim after the cut: a space that lands at the end stays.
  std::string spaced = std::string(99, 'b') + " c";
  // The input is 101 bytes long and its space is byte 100, so the cut drops only the "c".
  EXPECT_EQ(cleanName(spaced), std::string(99, 'b') + " ");
}

TEST(Names, SafeImgPath) {
  // The two prefixes differ in depth: /icons/ takes a single file name, while /img/ takes one to
  // five elements. Prefixes are compared with case, and the leading slash is required.
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"/icons/cherry.svg", true},
      {"/img/a/b/c/d/e.png", true},
      {"/img/x.png", true},
      {"/img/日本語.png", true},
      {"/icons/a/b.svg", false},
      {"/img/a/b/c/d/e/f.png", false},  // six elements
      {"/img/.hidden.png", false},
      {"/img/a/../b.png", false},
      {"/img/a//b.png", false},
      {"/img/", false},
      {"/img/a/", false},
      {"/img/a b.png", false},
      {"/img/a%2fb.png", false},
      {"/img/a\\b.png", false},
      {"/img/a?.png", false},
      {"/img/a#.png", false},
      {"/img/\"x\".png", false},
      {"/img/<x>.png", false},
      {"/icons/", false},
      {"/other/a.png", false},
      {"img/a.png", false},
      {"http://example.invalid/a.png", false},
      {"/IMG/a.png", false},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(safeImgPath(in), want) << in;
}

// A bad path is refused whole, never repaired: "a/" does not become "a". A blank inside is fine
// here, unlike in a picture address.
TEST(Names, SafeSubDir) {
  const Case cases[] = {
      {"", ""},
      {"/", "/"},
      {"a/b", "a/b"},
      {"季節/夏", "季節/夏"},
      {"a/", ""},
      {"/a", ""},
      {"a//b", ""},
      {"..", ""},
      {"a/../b", ""},
      {".hidden", ""},
      {"a/.b", ""},
      {"a:b", ""},
      {"a\\b", ""},
      {"a%2f", ""},
      {"a|b", ""},
      {"a&b", ""},
      {"a b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeSubDir(c.in), c.want) << c.in;
  // The limit is 200 bytes, and a longer path is refused instead of being cut as a title is.
  EXPECT_EQ(safeSubDir(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(safeSubDir(std::string(201, 'a')), "");
}

TEST(Names, UploadName) {
  // Replacement is one for one: in "my pic (1).png" the blank and the "(" give two underscores in
  // a row. The trim comes first, so the outer blanks of "  spaced.png  " vanish instead of turning
  // into underscores.
  const Case cases[] = {
      {"my pic (1).png", "my_pic__1_.png"},
      {"a/b.png", "a_b.png"},
      {"x&y;z#%.png", "x_y_z__.png"},
      {"'q'`{}`.gif", "_q_____.gif"},
      {"  spaced.png  ", "spaced.png"},
      {"..", ""},
      {"写真.jpg", "写真.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(uploadName(c.in), c.want) << c.in;
}

TEST(Names, UrlPathEscape) {
  // Escaping works on bytes: the first character is three bytes and gives three escapes. The "1"
  // after "%B0" is the literal digit, as an escape takes exactly two hex digits.
  EXPECT_EQ(urlPathEscape("台1.json"), "%E5%8F%B01.json");
  EXPECT_EQ(urlPathEscape("集計.json"), "%E9%9B%86%E8%A8%88.json");
  EXPECT_EQ(urlPathEscape("a b/c?d"), "a%20b%2Fc%3Fd");
  EXPECT_EQ(urlPathEscape("Az09._-"), "Az09._-");
  EXPECT_EQ(urlPathEscape(""), "");
}

TEST(Utf8, DecodeRejectsBrokenSequences) {
  size_t len;
  EXPECT_EQ(utf8::decode("\xE3\x80\x80", 0, len), U'\u3000');
  EXPECT_EQ(len, 3u);
  // In order: a character cut short, an overlong form of "/", a surrogate, a lead byte beyond
  // U+10FFFF and a lone continuation byte. Each must report length 1, so that a caller stepping by
  // len moves on by one byte and can pick up again at the next character.
  const char* broken[] = {"\xE3\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\x80"};
  for (const char* b : broken) {
    EXPECT_EQ(utf8::decode(b, 0, len), U'\uFFFD') << b;
    EXPECT_EQ(len, 1u);
  }
  // A cut-off character at the end of a name is dropped by the byte cut, not split.
  EXPECT_EQ(utf8::cutBytes("ab\xE3\x80\x80", 4), "ab");
}

}  // namespace
}  // namespace kvr
