#include "engine/stats.h"

#include <gtest/gtest.h>

#include <limits>

#include "jsonio.h"

namespace kvr {
namespace {

TEST(StatFormulas, ProbRateBizRateMoneyBase) {
  struct Case {
    const char* what;
    int64_t in, out;
    double lend, exch;
    double rate, bizRate;
    int64_t money;
  };
  const Case cases[] = {
      {"nothing played", 0, 0, 20, 20, 0, 0, 0},
      {"equal prices", 1000, 1100, 20, 20, 110.0, 110.0, 2000},
      {"low exchange price", 1000, 1100, 20, 5.6, 110.0, 30.8, -13840},
      {"lend price zero", 1000, 1100, 0, 20, 110.0, 0, 22000},
      {"payout without insert", 0, 50, 20, 20, 0, 0, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(statf::rate(c.in, c.out), c.rate);
    EXPECT_NEAR(statf::bizRate(c.in, c.out, c.lend, c.exch), c.bizRate, 1e-9);
    EXPECT_EQ(statf::money(c.in, c.out, c.lend, c.exch), c.money);
  }

  EXPECT_EQ(statf::prob(1000, 4), 250.0);
  EXPECT_EQ(statf::prob(1000, 0), 0);
  EXPECT_EQ(statf::prob(0, 0), 0);
  EXPECT_EQ(statf::prob(1000, -1), 0);

  EXPECT_EQ(statf::base(1000, 3000, 2000), 50.0);
  EXPECT_EQ(statf::base(1000, 2000, 2000), 0);
  EXPECT_EQ(statf::base(1000, 2000, 2500), 0);
  EXPECT_EQ(statf::base(0, 0, 0), 0);
}

TEST(StatFormulas, MoneyRoundsHalvesAwayFromZeroAndSaturates) {
  // 1 medal out at 0.5 yen, 3 in at 1 yen: 0.5 - 3 = -2.5 -> -3; the mirror case +2.5 -> +3.
  EXPECT_EQ(statf::money(3, 1, 1, 0.5), -3);
  EXPECT_EQ(statf::money(0, 5, 1, 0.5), 3);
  EXPECT_EQ(statf::money(1, 0, 0.5, 0), -1);
  EXPECT_EQ(statf::money(0, 1, 0, 1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(statf::money(1, 0, 1e300, 0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(statf::money(1, 1, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity()),
            0);  // inf - inf
}

TEST(StatFormulas, RecordKey) {
  struct Case {
    const char* maker;
    const char* model;
    const char* key;
  };
  const Case cases[] = {
      {"", "", "（機種未設定）"},
      {"  \t", "\u3000", "（機種未設定）"},  // white space only, full-width space included
      {"  Maker  ", "", "Maker／"},
      {"", " Model ", "／Model"},
      {"\u3000Maker", "Model\n", "Maker／Model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + "|" + c.model);
    EXPECT_EQ(statf::recKey(c.maker, c.model), c.key);
  }
}

TEST(StatsJson, KeysInOrder) {
  Stats s;
  s.ID = 2;
  s.BBProb = 250.0;
  nlohmann::ordered_json j = s;
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> want = {
      "id",          "name",          "running",     "connected",    "port",       "games",
      "gamesSince",  "bigCount",      "regCount",    "ctCount",      "bonusTotal", "bbProb",
      "rbProb",      "ctProb",        "combProb",    "in",           "out",        "diff",
      "rate",        "bizRate",       "money",       "maxGain",      "maxChain",   "chain",
      "phase",       "inCT",          "bonusGain",   "bonusG",       "base",       "payouts",
      "countdownLeft", "normalIn",    "normalOut",   "startedAt",    "runStartedAt", "rawIn",
      "rawOut",      "sigBig",        "sigReg",      "maxHamari",    "renDiff",    "renDiffMax",
      "gcdLeft",     "gcdOn",         "gcdTrig",     "machineName",  "makerName",  "pinSt",
      "rankDiff",    "rankGames",     "rankBonus",   "rankHamari",   "rankModel",  "rankModelName"};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j["payouts"].size(), 17u);
  EXPECT_EQ(j["rankModel"].size(), 4u);
  std::string text = jsonio::encode(j);
  EXPECT_NE(text.find("\"bbProb\":250.0"), std::string::npos) << text;
}

TEST(RecordsJson, RoundTripAndBadInput) {
  Records r;
  r.RenDiffMax["A／B"] = 1200;
  r.RenDiffMax["（機種未設定）"] = -5;
  r.Dirty = true;
  std::string text = jsonio::encode(nlohmann::ordered_json(r));
  EXPECT_EQ(text.find("Dirty"), std::string::npos);

  Records back;
  EXPECT_EQ(jsonio::decodeText(text, back), "");
  EXPECT_EQ(back.RenDiffMax, r.RenDiffMax);
  EXPECT_FALSE(back.Dirty);

  // A wrongly typed value rejects the map whole and keeps what was there.
  Records kept;
  kept.RenDiffMax["x"] = 1;
  EXPECT_NE(jsonio::decodeText(R"({"renDiffMax":{"a":1,"b":"two"}})", kept), "");
  EXPECT_EQ(kept.RenDiffMax.size(), 1u);
  EXPECT_NE(jsonio::decodeText(R"({"renDiffMax":[1,2]})", kept), "");
  EXPECT_EQ(jsonio::decodeText(R"({"other":1})", kept), "");
  EXPECT_EQ(kept.RenDiffMax.at("x"), 1);
}

}  // namespace
}  // namespace kvr
