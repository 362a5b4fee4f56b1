/*
 * Exercises the JSON layer through two sample records, from raw text to decoded fields, and the
 * encoders in the other direction. The decode tests mostly go through decoded(), which starts from
 * a default Rec, so an unchanged field shows its default value. Error checks compare mainly the
 * key prefix, leaving the reasons to the errorText test.
 */
#include "base/jsonio.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

struct Inner {
  int64_t n = 0;
  std::string s;
};
// Found by argument-dependent lookup, so it has to stay in Inner's namespace; the "list" field of
// Rec reaches it for each element.
void decodeFields(jsonio::Decoder& d, Inner& r) { d.field("n", r.n).field("s", r.s); }

// The scalar and array defaults are deliberately distinct from zero and empty, which lets a test
// tell a kept field from a cleared one.
struct Rec {
  std::string name = "x";
  int64_t count = 5;
  int small = 7;
  double price = 20.0;
  bool flag = true;
  std::array<int64_t, 3> pins{3, 4, 5};
  std::array<std::string, 2> labels{"a", "b"};
  std::vector<Inner> list;
  std::map<std::string, int64_t> table;
};
void decodeFields(jsonio::Decoder& d, Rec& r) {
  d.field("name", r.name)
      .field("count", r.count)
      .field("small", r.small)
      .field("price", r.price)
      .field("flag", r.flag)
      .field("pins", r.pins)
      .field("labels", r.labels)
      .field("list", r.list)
      .field("table", r.table);
}

// Returns the record even when decoding failed, so tests can look at the fields that were kept or
// taken.
Rec decoded(const char* text, std::string* err = nullptr) {
  Rec r;
  std::string e = jsonio::decodeText(text, r);
  if (err) *err = e;
  return r;
}

TEST(JsonErrorText, SaysTheReasonInJapaneseAndKeepsTheKeyPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"invalid JSON", "JSON として読めません"},
      {"settings: gapMs: expected a number", "settings: gapMs: 数値ではありません"},
      {"images: expected an object", "images: オブジェクトではありません"},
      {"m: number out of range", "m: 数値が範囲外です"},
      {"something else", "something else"},
      {"", ""},
  };
  for (const auto& [en, ja] : cases) EXPECT_EQ(jsonio::errorText(en), ja) << en;
  // Every reason the decoder gives has its words.
  const auto parsed = jsonio::parse(R"({"a":"x","b":1.5,"c":3})");
  jsonio::Decoder d(parsed.value);
  bool flag = false;
  int64_t whole = 0;
  std::string text;
  // All three fields have the wrong type, but the decoder keeps only the first error, the one for
  // "a".
  d.field("a", flag).field("b", whole).field("c", text);
  EXPECT_EQ(jsonio::errorText(d.err()), "a: true か false ではありません");
}

TEST(JsonDecode, PresentAbsentUnknownKeys) {
  std::string err;
  Rec r = decoded(R"({"name":"台","price":21.5,"unknown":[1,2],"flag":false})", &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(r.name, "台");
  EXPECT_EQ(r.price, 21.5);
  EXPECT_FALSE(r.flag);
  EXPECT_EQ(r.count, 5);  // absent keeps
  r = decoded(R"({"count":null})", &err);
  EXPECT_EQ(r.count, 5);  // null keeps
  EXPECT_EQ(err, "");
}

TEST(JsonDecode, FixedArraysAreReplacedWhole) {
  Rec r = decoded(R"({"pins":[9],"labels":["z","y","surplus"]})");
  // The array is decoded into a zeroed temporary, so the old 4 and 5 do not survive behind the 9.
  EXPECT_EQ(r.pins, (std::array<int64_t, 3>{9, 0, 0}));
  EXPECT_EQ(r.labels, (std::array<std::string, 2>{"z", "y"}));
  r = decoded(R"({"pins":[1,2,3,4,5]})");
  EXPECT_EQ(r.pins, (std::array<int64_t, 3>{1, 2, 3}));
}

TEST(JsonDecode, WrongTypesKeepTheFieldAndReportTheFirst) {
  struct Case {
    const char* text;
    const char* errPrefix;
  };
  // 3.5 has a fraction, 1e300 is beyond int64, and 4294967296 is 2^32, too large for a 32-bit int.
  // In [1,"x",3] the 1 decodes, but the temporary holding it is dropped at the second entry.
  const Case cases[] = {
      {R"({"count":"3"})", "count:"},
      {R"({"count":3.5})", "count:"},
      {R"({"count":1e300})", "count:"},
      {R"({"small":4294967296})", "small:"},
      {R"({"flag":1})", "flag:"},
      {R"({"price":"20"})", "price:"},
      {R"({"pins":[1,"x",3]})", "pins:"},
      {R"({"pins":{"0":1}})", "pins:"},
      {R"({"list":[{"n":"bad"}]})", "list:"},
      {R"({"table":{"a":"b"}})", "table:"},
  };
  for (const auto& c : cases) {
    std::string err;
    Rec r = decoded(c.text, &err);
    Rec def;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(err.rfind(c.errPrefix, 0), 0u) << c.text << " -> " << err;
    EXPECT_EQ(r.count, def.count);
    EXPECT_EQ(r.small, def.small);
    EXPECT_EQ(r.pins, def.pins);
    EXPECT_TRUE(r.list.empty());
  }
  // The good keys around a bad one are still taken; the first error is the one reported.
  std::string err;
  Rec r = decoded(R"({"name":"ok","count":"bad","flag":"bad","small":9})", &err);
  EXPECT_EQ(r.name, "ok");
  EXPECT_EQ(r.small, 9);
  EXPECT_EQ(r.count, 5);
  EXPECT_EQ(err.rfind("count:", 0), 0u);
}

TEST(JsonDecode, IntegralFloatsAndListsOfRecords) {
  // 3.0 is accepted for an integer because it has no fraction. The second list entry lacks "s",
  // which stays empty.
  Rec r = decoded(R"({"count":3.0,"list":[{"n":1,"s":"a"},{"n":2}],"table":{"k":4}})");
  EXPECT_EQ(r.count, 3);
  ASSERT_EQ(r.list.size(), 2u);
  EXPECT_EQ(r.list[1].n, 2);
  EXPECT_EQ(r.list[1].s, "");
  EXPECT_EQ(r.table.at("k"), 4);
}

TEST(JsonDecode, BrokenBodies) {
  // The last three bodies are valid JSON but not objects, so they pass parse() and fail in
  // decodeInto(). The others, including the string with a bare 0xFF byte, fail in parse().
  const char* bodies[] = {"", "{", "[1,2", "{\"a\":}", "nul", "\"\xff\"", "[]", "3", "\"x\""};
  for (const char* b : bodies) {
    std::string err;
    Rec r = decoded(b, &err);
    EXPECT_NE(err, "") << b;
    EXPECT_EQ(r.name, "x");
  }
  // Refused by the depth scan at bracket 257, one past the default limit, before the parser runs.
  std::string deep(100000, '[');
  EXPECT_FALSE(jsonio::parse(deep).ok());
  EXPECT_TRUE(jsonio::parse("[[[\"[[[[\"]]]", 3).ok());  // brackets inside strings do not count
}

TEST(JsonEncode, EscapesMarkupAndSurvivesBadUtf8) {
  // The ordered type keeps insertion order, so "b" is expected before "a"; the plain Json value
  // below comes out sorted by key.
  jsonio::OJson j;
  j["b"] = "<script>&</script>";
  j["a"] = std::string("bad \xff byte");
  std::string out = jsonio::encode(j);
  EXPECT_EQ(out, R"({"b":"\u003cscript\u003e\u0026\u003c/script\u003e","a":"bad )"
                 "\xEF\xBF\xBD"
                 R"( byte"})");
  jsonio::Json sorted = {{"z", 1}, {"a", 2}};
  EXPECT_EQ(jsonio::encode(sorted), R"({"a":2,"z":1})");
}

}  // namespace
}  // namespace kvr
