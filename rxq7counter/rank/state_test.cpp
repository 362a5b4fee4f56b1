/*
 * Checks what the ranking state shows to the outside: its JSON form, what clearing it keeps, and
 * the rank fields copied into a statistics snapshot. The states are filled by hand, with no server
 * or worker involved, and each snapshot check starts from a fresh Stats so that no rank carries
 * over from an earlier call.
 */
#include "rank/state.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(RankState, StatusKeysAndAbsentValuesAsNull) {
  RankState s;
  nlohmann::ordered_json j = s;
  EXPECT_EQ(j.dump(),
            R"({"active":false,"err":"","lastOK":"","ranks":null,"session":null,"excluded":"",)"
            R"("model":"","modelName":"","modelRanks":null})");
  s.Ranks = RankMap{{"diff", 3}};
  s.Session = nlohmann::json{{"id", "x"}};
  s.sess = rankSess{};
  s.busy = true;
  // j is a converted copy, so it has to be built again before the new fields can show.
  j = s;
  EXPECT_EQ(j["ranks"], nlohmann::ordered_json({{"diff", 3}}));
  EXPECT_EQ(j["session"]["id"], "x");
  EXPECT_EQ(j.size(), 9u);  // the session record and the busy flag stay inside

  clearRankState(s);
  EXPECT_FALSE(s.Ranks || s.Session || s.sess);
  EXPECT_TRUE(s.busy);  // the running worker clears it itself
}

TEST(RankStats, RanksOnlyWhileEnabled) {
  RankState s;
  s.Ranks = RankMap{{"diff", 1}, {"games", 2}, {"hamari", 4}, {"other", 9}};
  s.MRanks = RankMap{{"diff", 5}, {"bonus", 7}};
  s.MName = "機種A";
  RankCfg cfg;
  cfg.Enabled = true;
  Stats st;
  rankStatsLocked(cfg, s, st);
  EXPECT_EQ(st.RankDiff, 1);
  EXPECT_EQ(st.RankGames, 2);
  EXPECT_EQ(st.RankBonus, 0);  // missing key
  EXPECT_EQ(st.RankHamari, 4);
  // The order is diff, games, bonus, hamari: the map has only diff 5 and bonus 7, so slots 1 and 3
  // stay 0.
  EXPECT_EQ(st.RankModel, (std::array<int64_t, 4>{5, 0, 7, 0}));
  EXPECT_EQ(st.RankModelName, "機種A");

  // s keeps its ranks, so only the switch can account for the empty result.
  cfg.Enabled = false;
  Stats off;
  rankStatsLocked(cfg, s, off);
  EXPECT_EQ(off.RankDiff, 0);
  EXPECT_EQ(off.RankModel, (std::array<int64_t, 4>{}));
  EXPECT_EQ(off.RankModelName, "");

  // Per-model ranks without national ones, and the other way round.
  cfg.Enabled = true;
  RankState onlyModel;
  onlyModel.MRanks = RankMap{{"hamari", 2}};
  Stats m;
  rankStatsLocked(cfg, onlyModel, m);
  EXPECT_EQ(m.RankDiff, 0);
  EXPECT_EQ(m.RankModel[3], 2);
  RankState onlyNational;
  onlyNational.Ranks = RankMap{{"bonus", 8}};
  onlyNational.MName = "shown only with model ranks";
  Stats n;
  rankStatsLocked(cfg, onlyNational, n);
  EXPECT_EQ(n.RankBonus, 8);
  EXPECT_EQ(n.RankModelName, "");
}

}  // namespace
}  // namespace kvr
