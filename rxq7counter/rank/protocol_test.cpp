// The protocol's pieces that need no server: status texts, refusal texts, the token rule, the
// request records as the server sees them, the answer decoders and the ranking query. The
// exchange itself is tested against kvr-rankd (tests/rank_call_test.cpp).
#include "rank/protocol.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A code without a phrase, here 299, gives the bare number with no trailing space.
TEST(RankProtocol, StatusTextFromTheCode) {
  EXPECT_EQ(statusText(502), "502 Bad Gateway");
  EXPECT_EQ(statusText(404), "404 Not Found");
  EXPECT_EQ(statusText(429), "429 Too Many Requests");
  EXPECT_EQ(statusText(302), "302 Found");
  EXPECT_EQ(statusText(299), "299");
}

// The key matches in any letter case, but an exact "error" wins even when another spelling stands
// before it. A value that is not text, a body that is no object and one that is not JSON all give
// the empty string.
TEST(RankProtocol, RefusalText) {
  struct {
    const char* body;
    const char* text;
  } cases[] = {
      {R"({"error":"x"})", "x"},
      {R"({"Error":"大文字"})", "大文字"},
      {R"({"ERROR":"a","other":1})", "a"},
      {R"({"ERROR":"a","error":"exact wins"})", "exact wins"},
      {R"({"error":""})", ""},
      {R"({"error":7})", ""},
      {R"({"message":"x"})", ""},
      {R"(["error"])", ""},
      {"<html><body>502</body></html>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(refusalText(c.body), c.text) << c.body;
}

TEST(RankProtocol, TokensThatCannotBreakAHeader) {
  EXPECT_TRUE(validToken("abc.DEF-123_~+/="));
  EXPECT_TRUE(validToken(std::string(kRankTokenMax, 'a')));
  // The explicit length 3 keeps the zero byte in the last string; without it the literal would end
  // there and leave "a", which has only allowed characters.
  for (std::string bad : {std::string(), std::string("a b"), std::string("a\r\nX-Evil: 1"),
                          std::string("a\tb"), std::string("\x7f"), std::string("トークン"),
                          std::string(kRankTokenMax + 1, 'a'), std::string("a\0b", 3)}) {
    EXPECT_FALSE(validToken(bad)) << bad;
  }
}

// ordered_json keeps the order in which keys were added, so comparing the dumped text checks key
// names, their order and the value types at once.
TEST(RankProtocol, RequestRecordsAsSent) {
  Profile p{"ニック", 13, "チーム", Links{"s", "x", "i", "t", "y"}};
  ordered_json j = p;
  EXPECT_EQ(j.dump(),
            R"({"nickname":"ニック","pref":13,"team":"チーム","stream":"s","x":"x",)"
            R"("instagram":"i","tiktok":"t","youtube":"y"})");
  ordered_json login = LoginReq{"c", "S", "ch", "sig", p};
  // Keys are collected in iteration order, so comparing the vectors checks their order as well.
  std::vector<std::string> keys;
  for (auto it = login.begin(); it != login.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"cert", "sn", "challenge", "sig", "profile"}));
  EXPECT_EQ(login["profile"], j);

  ordered_json start = SessionStartReq{"SN", "name", {1, 2, 3}, "m12", "maker", "machine"};
  EXPECT_EQ(start.dump(),
            R"({"sn":"SN","name":"name","pinMap":[1,2,3],"model":"m12","maker":"maker",)"
            R"("machine":"machine"})");
  ordered_json rep = ReportReq{"id", "$SCNT,1", 10, 4, true};
  EXPECT_EQ(rep.dump(), R"({"sessionId":"id","scnt":"$SCNT,1","games":10,"hamari":4,"final":true})");
}

// The refusals isolate one rule each: 62 and 66 digits are even counts but give 31 and 33 bytes,
// while 63 digits plus "g" has the right length and fails on the digit alone.
TEST(RankProtocol, ChallengeIsExactly32BytesOfHex) {
  std::string hex64(64, 'a');
  struct {
    json answer;
    bool ok;
  } cases[] = {
      {{{"challenge", hex64}}, true},
      {{{"Challenge", std::string(64, 'F')}}, true},  // key in any case, digits in any case
      {{{"challenge", std::string(62, 'a')}}, false},
      {{{"challenge", std::string(66, 'a')}}, false},
      {{{"challenge", std::string(63, 'a') + "g"}}, false},
      {{{"challenge", 5}}, false},
      {{{"nonce", hex64}}, false},
      {json::array({hex64}), false},
  };
  for (const auto& c : cases) {
    auto r = challengeFrom(c.answer);
    EXPECT_EQ(r.ok(), c.ok) << c.answer.dump();
    if (!c.ok) {
      EXPECT_EQ(r.err, kRankBadAnswer);
    }
  }
  // Unequal first and last bytes show that decoding keeps the byte order: the leading "00" becomes
  // byte 0 and the final "ff" byte 31.
  auto r = challengeFrom(json{{"challenge", "00" + std::string(62, 'f')}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.Bytes[0], 0);
  EXPECT_EQ(r.value.Bytes[31], 0xff);
  EXPECT_EQ(r.value.Text, "00" + std::string(62, 'f'));  // sent back exactly as received
}

// An empty string from decodeAnswer means success; absent keys and unknown ones such as "extra" do
// not fail an answer.
TEST(RankProtocol, AnswerDecoding) {
  LoginAns l;
  EXPECT_EQ(decodeAnswer(json{{"token", "t"}, {"needProfile", true}, {"extra", 1}}, l), "");
  EXPECT_EQ(l.Token, "t");
  EXPECT_FALSE(l.User);
  LoginAns withUser;
  EXPECT_EQ(decodeAnswer(json{{"token", "t"}, {"user", {{"nickname", "n"}}}}, withUser), "");
  ASSERT_TRUE(withUser.User);
  EXPECT_EQ((*withUser.User)["nickname"], "n");
  // A null user counts as none, and a missing token is no decoding error: registerExchange then
  // goes on with the stored token.
  LoginAns nullUser;
  EXPECT_EQ(decodeAnswer(json{{"user", nullptr}}, nullUser), "");
  EXPECT_FALSE(nullUser.User);

  ReportAns r;
  json rep = {{"nonce", "ab"}, {"restart", false}, {"session", {{"games", 3}}},
              {"rankToday", {{"diff", 1}, {"games", 2}}}, {"rankModelToday", nullptr}};
  EXPECT_EQ(decodeAnswer(rep, r), "");
  EXPECT_EQ(r.Nonce, "ab");
  ASSERT_TRUE(r.RankToday);
  EXPECT_EQ(r.RankToday->at("games"), 2);
  EXPECT_FALSE(r.RankModelToday);

  ModelsAns m;
  EXPECT_EQ(decodeAnswer(json{{"models", {{{"id", "m1"}, {"maker", "A"}, {"name", "B"}}}}}, m), "");
  ASSERT_EQ(m.Models.size(), 1u);
  EXPECT_EQ(m.Models[0].ID, "m1");

  // A known key of the wrong type fails the answer.
  struct {
    const char* what;
    json j;
  } bad[] = {
      {"token number", {{"token", 5}}},
      {"user text", {{"token", "t"}, {"user", "me"}}},
      {"not an object", json::array()},
  };
  for (const auto& b : bad) {
    LoginAns x;
    EXPECT_EQ(decodeAnswer(b.j, x), kRankUndecodable) << b.what;
  }
  // Values inside a rank map are held to the same strictness: the text "1" is not converted to a
  // number, and one bad entry fails the whole answer.
  ReportAns badRanks;
  EXPECT_EQ(decodeAnswer(json{{"rankToday", {{"diff", "1"}}}}, badRanks), kRankUndecodable);
  SessionStartAns badStart;
  EXPECT_EQ(decodeAnswer(json{{"sessionId", 12}}, badStart), kRankUndecodable);
  MeAns badMe;
  EXPECT_EQ(decodeAnswer(json{{"user", 1}}, badMe), kRankUndecodable);
}

// Parameters come out sorted by name, and pref or model appears here only with the scope of that
// name: 13 is passed in the third call too, yet is left out for scope "model".
TEST(RankProtocol, RankingQuerySortedAndEncoded) {
  EXPECT_EQ(rankingQuery("diff", "day", "all", 0, ""), "limit=50&metric=diff&period=day&scope=all");
  EXPECT_EQ(rankingQuery("games", "month", "pref", 13, ""),
            "limit=50&metric=games&period=month&pref=13&scope=pref");
  EXPECT_EQ(rankingQuery("bonus", "all", "model", 13, "m12"),
            "limit=50&metric=bonus&model=m12&period=all&scope=model");
  // Unescaped, the "&" in "a&b" would end the metric early and start a new parameter.
  EXPECT_EQ(rankingQuery("a&b", "c=d", "all", 0, ""), "limit=50&metric=a%26b&period=c%3Dd&scope=all");
}

}  // namespace
}  // namespace kvr
