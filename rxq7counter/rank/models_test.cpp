/*
 * Checks the name normalisation, the order in which a machine is matched to a model, and the
 * cache's reuse and fallback rules. The cache test passes its own times and a counting fetch, so
 * it needs neither a wait nor a server.
 */
#include "rank/models.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

using Clock = ModelCache::Clock;
using namespace std::chrono_literals;

TEST(ModelKey, FullWidthCaseAndMarksDoNotMatter) {
  EXPECT_EQ(normModelKey("ＡＢＣ", "スーパー・ラッキー-7"), normModelKey("abc", "スパラッキ7"));
  EXPECT_EQ(normModelKey("ＡＢＣ", "スーパー・ラッキー-7"), "abc|スパラッキ7");
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Big Bonus!  ", "bigbonus"},
      {"Ｒｅ：ゼロ", "re:ゼロ"},           // U+FF1A becomes ':' and is kept
      {"a.b_c~d?e-f", "abcdef"},
      {"ア　イ〜ウ", "アイウ"},           // U+3000, U+301C
      {"\xff\xfe", "\xff\xfe"},          // bytes that are not UTF-8 stay as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normModelText(c.in), c.out) << c.in;
}

TEST(ModelResolve, SettingFirstThenMakerAndName) {
  std::vector<rankModel> list = {
      {"m10", "KORVAN", "デモ"}, {"m11", "ＡＢＣ", "スーパー・ラッキー-7"}, {"m12", "abc", "スパラッキ7"}};
  Settings s;
  s.RankModel = "m10";
  s.MakerName = "abc";
  s.MachineName = "スパラッキ7";
  EXPECT_EQ(resolveModel(list, s), "m10");
  s.RankModel = "m99";  // not listed: matched by name, the first match wins
  // m11 and m12 normalise to the same key "abc|スパラッキ7", so the order of the list decides.
  EXPECT_EQ(resolveModel(list, s), "m11");
  s.MachineName = "";
  EXPECT_EQ(resolveModel(list, s), "");
  s.MachineName = "ほかの機種";
  EXPECT_EQ(resolveModel(list, s), "");
}

TEST(ModelCache, TenMinutesPerServerAndOldListOnlyFromTheSameServer) {
  ModelCache c;
  int fetches = 0;
  apiError next;
  std::vector<rankModel> serve = {{"m1", "a", "b"}};
  auto fetch = [&](ModelsAns& a) {
    fetches++;
    if (next.ok()) a.Models = serve;
    return next;
  };
  Clock::time_point t{std::chrono::hours(5)};
  auto r = c.get("https://a", false, t, fetch);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.size(), 1u);
  EXPECT_TRUE(c.get("https://a", false, t + 9min, fetch).ok());
  EXPECT_EQ(fetches, 1);
  serve = {{"m1", "a", "b"}, {"m2", "c", "d"}};
  EXPECT_EQ(c.get("https://a", true, t + 9min, fetch).value.size(), 2u);  // fresh asked for
  // The forced fetch at 9 minutes restarted the age, so at 20 minutes the list is 11 minutes old
  // and a third fetch runs.
  EXPECT_EQ(c.get("https://a", false, t + 20min, fetch).value.size(), 2u);
  EXPECT_EQ(fetches, 3);

  next = apiError{0, kRankUnreachable};
  // The list is only 1 minute old here, so fresh must be true to reach the failing fetch.
  r = c.get("https://a", true, t + 21min, fetch);
  ASSERT_TRUE(r.ok());  // the old list of this server
  EXPECT_EQ(r.value.size(), 2u);
  // The same age would be served from the cache for the first server; the changed base alone
  // forces this fetch.
  r = c.get("https://b", false, t + 21min, fetch);
  EXPECT_FALSE(r.ok());  // never another server's list
  EXPECT_EQ(r.err, kRankUnreachable);
}

}  // namespace
}  // namespace kvr
