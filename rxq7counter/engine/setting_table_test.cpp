/*
 * Tests setting tables from three sides. Posteriors are compared with fractions small enough to
 * work out by hand, broken tables must be refused with the right message and without touching the
 * target, and the table is followed through the settings JSON and into a machine's statistics,
 * including the cached estimate. Tables are written as JSON text and go through the real parser,
 * so the estimate tests depend on parsing as well.
 */
#include "engine/setting_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/jsonio.h"
#include "engine/machine.h"
#include "engine/settings.h"

namespace kvr {
namespace {

// Failures here are reported with the text but do not stop the test; a refused table comes back
// empty.
SettingTable tableOf(const std::string& text) {
  SettingTable t;
  auto j = jsonio::parse(text);
  EXPECT_TRUE(j.ok()) << text;
  EXPECT_EQ(parseSettingTable(j.value, t), "") << text;
  return t;
}

// Expected posteriors worked out by hand from the likelihoods (1/x)^n (1 − 1/x)^(G − n).
TEST(SettingEstimate, PosteriorOfCountsAgainstHandWorkedValues) {
  struct Case {
    const char* what;
    const char* table;
    SettingCounts counts;
    std::vector<double> post;
    int64_t best;
    std::optional<double> expected;
  };
  std::array<int64_t, 17> threeOfClass3{};
  // With G = 4, two hits in class 3 give the same 16:9 as the first case, so the expected shares
  // are again 0.64 and 0.36.
  threeOfClass3[3] = 2;
  threeOfClass3[2] = 4;  // a neighbouring class that must not be read
  // The counts are listed as games, BIG, REG, payouts. In the first case 4 games with 2 BIGs give
  // (1/2)^4 = 16/256 against (1/4)^2·(3/4)^2 = 9/256, so 16/25 = 0.64 and 9/25 = 0.36, and the
  // mean is 0.64·1 + 0.36·2 = 1.36.
  const Case cases[] = {
      // 1/16 against 9/256: 16:9.
      {"one row", R"({"names":["1","2"],"rows":[{"what":"big","x":[2,4]}]})", {4, 2, 0, {}},
       {0.64, 0.36}, 0, 1.36},
      // BIG 1/16 : 27/256, REG 9/256 : 1/16, so 9:27.
      {"several rows",
       R"({"names":["1","2"],"rows":[{"what":"big","x":[2,4]},{"what":"reg","x":[4,2]}]})",
       {4, 1, 2, {}}, {0.25, 0.75}, 1, 1.75},
      // 16·1 : 9·3.
      {"a prior", R"({"names":["1","2"],"rows":[{"what":"big","x":[2,4]}],"prior":[1,3]})",
       {4, 2, 0, {}}, {16.0 / 43, 27.0 / 43}, 1, 1 + 27.0 / 43},
      // (1/2)^2 : (3/4)^2 = 4:9.
      {"a zero count", R"({"names":["1","2"],"rows":[{"what":"big","x":[2,4]}]})", {2, 0, 0, {}},
       {4.0 / 13, 9.0 / 13}, 1, 1 + 9.0 / 13},
      // n = 5 counts as G = 2: (1/2)^2 : (1/4)^2 = 4:1.
      {"an n above G", R"({"names":["1","2"],"rows":[{"what":"big","x":[2,4]}]})", {2, 5, 0, {}},
       {0.8, 0.2}, 0, 1.2},
      // Both likelihoods are far below the smallest double; their ratio is e^14384.
      {"100,000 games", R"({"names":["1","1b","2"],"rows":[{"what":"big","x":[2,2,4]}]})",
       {100000, 50000, 0, {}}, {0.5, 0.5, 0}, 0, std::nullopt},
      {"equal settings", R"({"names":["1","2","3"],"rows":[{"what":"big","x":[300,300,300]}]})",
       {1000, 3, 0, {}}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 0, 2.0},
      {"a payout class row", R"({"names":["低","高"],"rows":[{"what":"class:3","x":[2,4]}]})",
       {4, 0, 0, threeOfClass3}, {0.64, 0.36}, 0, std::nullopt},
      {"no games", R"({"names":["1","6"],"rows":[{"what":"big","x":[2,4]}],"prior":[0,2]})",
       {0, 0, 0, {}}, {0, 1}, 1, 6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SettingEst e = estimateSetting(tableOf(c.table), c.counts);
    ASSERT_EQ(e.Post.size(), c.post.size());
    for (size_t i = 0; i < c.post.size(); i++) EXPECT_NEAR(e.Post[i], c.post[i], 1e-12) << i;
    EXPECT_EQ(e.Best, c.best);
    // Has to be an ASSERT: the comparison below dereferences the estimate's value whenever the
    // case expects one.
    ASSERT_EQ(e.Expected.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_NEAR(*e.Expected, *c.expected, 1e-12);
    }
  }
}

TEST(SettingTableRules, RefusesBrokenTablesWithATextForThePlayer) {
  struct Case {
    const char* what;
    const char* table;
    const char* says;  // part of the message
  };
  // Each table is meant to reach one particular check. Names are checked before rows, so the nine
  // settings can come with an empty row list and still give the message about names; class:17
  // passes the length check and fails on the range.
  const Case cases[] = {
      {"a denominator of 1", R"({"names":["1","2"],"rows":[{"what":"big","x":[1,4]}]})",
       "1行目の分母は1より大きい数"},
      {"a denominator as text", R"({"names":["1","2"],"rows":[{"what":"big","x":["200",4]}]})",
       "1行目の分母は数で"},
      {"a row too short",
       R"({"names":["1","2","3"],"rows":[{"what":"big","x":[2,3,4]},{"what":"reg","x":[2,3]}]})",
       "2行目の分母の数が設定の数と合いません"},
      {"a class out of range", R"({"names":["1","2"],"rows":[{"what":"class:17","x":[2,4]}]})",
       "class:1〜class:16"},
      {"class 0", R"({"names":["1","2"],"rows":[{"what":"class:0","x":[2,4]}]})", "class:1〜class:16"},
      {"a row twice",
       R"({"names":["1","2"],"rows":[{"what":"reg","x":[2,4]},{"what":"reg","x":[3,4]}]})", "2度目"},
      {"one setting", R"({"names":["1"],"rows":[{"what":"big","x":[2]}]})", "2〜8個"},
      {"nine settings", R"({"names":["1","2","3","4","5","6","7","8","9"],"rows":[]})", "2〜8個"},
      {"no rows", R"({"names":["1","2"],"rows":[]})", "1行以上"},
      {"an all-zero prior", R"({"names":["1","2"],"rows":[{"what":"big","x":[2,4]}],"prior":[0,0]})",
       "すべてを0には"},
      {"a prior too long",
       R"({"names":["1","2"],"rows":[{"what":"big","x":[2,4]}],"prior":[1,1,1]})", "事前の重み"},
      {"not an object", R"([1,2])", "オブジェクト"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto j = jsonio::parse(c.table);
    ASSERT_TRUE(j.ok());
    // The target starts with a valid table unlike any in the cases, so a partial overwrite would
    // show in the comparison.
    SettingTable kept = tableOf(R"({"names":["a","b"],"rows":[{"what":"big","x":[3,5]}]})");
    const SettingTable before = kept;
    std::string e = parseSettingTable(j.value, kept);
    EXPECT_NE(e.find(c.says), std::string::npos) << e;
    EXPECT_EQ(kept, before);
  }
}

TEST(SettingTableInSettings, RefusedTableKeepsTheOldAndNoTableLeavesTheJsonAsBefore) {
  Settings s = DefaultSettings();
  // Without a table the key is left out of the settings altogether, not written as {}.
  EXPECT_FALSE(nlohmann::ordered_json(s).contains("settingTable"));

  const char* good =
      R"({"settingTable":{"names":["1","6"],"rows":[{"what":"big","x":[280.5,240.9]}],"prior":[2,1]}})";
  ASSERT_EQ(jsonio::decodeText(good, s), "");
  const SettingTable set = s.Table;
  EXPECT_EQ(set.Names, (std::vector<std::string>{"1", "6"}));

  // Round trip through the JSON form.
  Settings back = DefaultSettings();
  // Decoding into fresh defaults means the table can only have come from the text.
  ASSERT_EQ(jsonio::decodeText(jsonio::encode(nlohmann::ordered_json(s)), back), "");
  EXPECT_EQ(back.Table, set);

  // A broken table is reported and leaves the table that was there; other keys still decode.
  std::string e = jsonio::decodeText(
      R"({"gapMs":1800,"settingTable":{"names":["1","6"],"rows":[{"what":"big","x":[1,240.9]}]}})", s);
  // rfind at position 0 tests for a prefix: the message must begin with the key, then name row 1,
  // whose denominator of 1 breaks the rule.
  EXPECT_EQ(e.rfind("settingTable: 設定判別表の1行目", 0), 0u) << e;
  EXPECT_EQ(s.Table, set);

  // null keeps the table, {} removes it.
  ASSERT_EQ(jsonio::decodeText(R"({"settingTable":null})", s), "");
  EXPECT_EQ(s.Table, set);
  // An empty object is a valid table with no names, so it replaces the old one where null was
  // ignored.
  ASSERT_EQ(jsonio::decodeText(R"({"settingTable":{}})", s), "");
  EXPECT_TRUE(s.Table.empty());
}

TEST(SettingTableInSettings, StatsCarryTheEstimateOnlyWithATable) {
  std::unique_ptr<Machine> mp = NewMachine(1);
  Machine& m = *mp;
  // Counts are set directly in the state: 4 games with 2 BIGs, which the table below turns into
  // the 16:9 of the first estimate case.
  m.St.Games = 4;
  m.St.BigCount = 2;
  EXPECT_FALSE(nlohmann::ordered_json(m.Stats()).contains("settingEst"));

  m.Set.Table = tableOf(R"({"names":["1","2"],"rows":[{"what":"big","x":[2,4]}]})");
  auto j = nlohmann::ordered_json(m.Stats());
  ASSERT_TRUE(j.contains("settingEst"));
  EXPECT_EQ(j["settingEst"]["names"], nlohmann::ordered_json({"1", "2"}));
  EXPECT_NEAR(j["settingEst"]["post"][0].get<double>(), 0.64, 1e-12);
  EXPECT_EQ(j["settingEst"]["best"], 0);
  EXPECT_NEAR(j["settingEst"]["expected"].get<double>(), 1.36, 1e-12);

  // A changed table is read at the next snapshot, not the cached one.
  m.Set.Table = tableOf(R"({"names":["a","b"],"rows":[{"what":"big","x":[4,2]}]})");
  j = nlohmann::ordered_json(m.Stats());
  EXPECT_NEAR(j["settingEst"]["post"][1].get<double>(), 0.64, 1e-12);
  EXPECT_TRUE(j["settingEst"]["expected"].is_null());
}

}  // namespace
}  // namespace kvr
