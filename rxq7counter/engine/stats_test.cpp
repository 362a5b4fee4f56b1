/*
 * Checks the statistics from the plain formulas up to a machine in play. The formula tests pass
 * bare numbers to statf, and the snapshot tests set state fields on a Fixture's machine and read
 * the results through Stats, fillBonusStats and the record methods. The chain tests drive a
 * testkit session instead, so the machine builds its own history and graph from bets, payouts and
 * signal edges, and RenDiff is compared with differences worked out from the medals played.
 * Fixture and Play lend the machine a pointer to their own Records, and Play's helpers end with
 * UpdateRecord so that the record is current when a test reads it.
 */
#include "engine/stats.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "base/jsonio.h"
#include "engine/machine.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

// The low exchange row shows how prices enter: 1100 x 5.6 = 6160 yen out against 1000 x 20 = 20000
// yen in gives -13840 yen and 6160 / 20000 = 30.8 %, while rate ignores prices and stays at 110 %.
// A zero lend price or zero In would divide by zero, so those ratios must be 0, yet money still
// counts the payout.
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
    // A tolerance is needed because prices such as 5.6 have no exact binary form.
    EXPECT_NEAR(statf::bizRate(c.in, c.out, c.lend, c.exch), c.bizRate, 1e-9);
    EXPECT_EQ(statf::money(c.in, c.out, c.lend, c.exch), c.money);
  }

  EXPECT_EQ(statf::prob(1000, 4), 250.0);
  EXPECT_EQ(statf::prob(1000, 0), 0);
  EXPECT_EQ(statf::prob(0, 0), 0);
  // A negative count is treated like zero, so no negative denominator reaches a page.
  EXPECT_EQ(statf::prob(1000, -1), 0);

  // 3000 in less 2000 out is 1000 medals lost over 1000 games, so 50 medals last 50 games. The
  // next lines cover no loss, which would divide by zero, and a net win, which would turn the
  // result negative.
  EXPECT_EQ(statf::base(1000, 3000, 2000), 50.0);
  EXPECT_EQ(statf::base(1000, 2000, 2000), 0);
  EXPECT_EQ(statf::base(1000, 2000, 2500), 0);
  EXPECT_EQ(statf::base(0, 0, 0), 0);
}

TEST(StatFormulas, MoneyRoundsHalvesAwayFromZeroAndSaturates) {
  // 1 medal out at 0.5 yen, 3 in at 1 yen: 0.5 - 3 = -2.5 -> -3; the mirror case +2.5 -> +3.
  EXPECT_EQ(statf::money(3, 1, 1, 0.5), -3);
  // 5 x 0.5 = 2.5 gives 3; rounding halves to even would give 2.
  EXPECT_EQ(statf::money(0, 5, 1, 0.5), 3);
  // -0.5 goes to -1, so a half rounds away from zero even next to zero.
  EXPECT_EQ(statf::money(1, 0, 0.5, 0), -1);
  // Decimal prices whose halves are not exact in binary: 2150 x 29.83 = 64134.5.
  EXPECT_EQ(statf::money(0, 2150, 20, 29.83), 64135);
  // The sign only mirrors the result: -64134.5 must give -64135, where rounding halves upward
  // would give -64134.
  EXPECT_EQ(statf::money(2150, 0, 29.83, 20), -64135);
  // The neighbours on both sides of the half guard against a correction for inexact halves that
  // also pushes ordinary fractions up.
  EXPECT_EQ(statf::money(0, 2149, 20, 29.83), 64105);  // 64104.67
  EXPECT_EQ(statf::money(0, 2151, 20, 29.83), 64164);  // 64164.33
  // Converting a double beyond the int64 range is undefined in C++, so the limit has to be applied
  // before the cast.
  EXPECT_EQ(statf::money(0, 1, 0, 1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(statf::money(1, 0, 1e300, 0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(statf::money(1, 1, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity()),
            0);  // inf - inf
}

// Trimming happens before the emptiness test, so a name made only of white space counts as not
// set. With one name present the separator stays, which keeps a lone maker apart from a lone model
// of the same spelling.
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
  // The assignment goes through to_json, and ordered_json keeps insertion order, so the keys read
  // back below show the order in which they were written.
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
  // The list has no key for SettingEst: the pointer is null here, and then nothing is written for
  // it.
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j["payouts"].size(), 17u);
  EXPECT_EQ(j["rankModel"].size(), 4u);
  std::string text = jsonio::encode(j);
  // A whole-number double must keep its decimal part in the text, 250.0 and not 250.
  EXPECT_NE(text.find("\"bbProb\":250.0"), std::string::npos) << text;
}

TEST(RecordsJson, RoundTripAndBadInput) {
  Records r;
  r.RenDiffMax["A／B"] = 1200;
  // A negative best is a legal value, since a chain can end below its start, and has to survive
  // the round trip.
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
  // decodeText returns an empty string on success and a message otherwise. The valid entry "a"
  // must not slip in before "b" fails.
  EXPECT_NE(jsonio::decodeText(R"({"renDiffMax":{"a":1,"b":"two"}})", kept), "");
  EXPECT_EQ(kept.RenDiffMax.size(), 1u);
  EXPECT_NE(jsonio::decodeText(R"({"renDiffMax":[1,2]})", kept), "");
  // An unknown key is no error, and a missing renDiffMax leaves the member as it was.
  EXPECT_EQ(jsonio::decodeText(R"({"other":1})", kept), "");
  EXPECT_EQ(kept.RenDiffMax.at("x"), 1);
}

// A machine whose state fields are set directly, for the plain formulas.
struct Fixture {
  std::unique_ptr<Machine> m = NewMachine(3);
  Records rec;
  Fixture() {
    m->now = [] { return int64_t{1'700'000'000'000}; };
    m->Rec = &rec;
    // Reset comes after the clock is replaced because it stamps StartedAt from it; the fresh
    // machine case expects exactly that fixed time.
    m->Reset();
  }
};

TEST(MachineStats, SnapshotFormulas) {
  struct Case {
    const char* what;
    std::function<void(Machine&)> setup;
    std::function<void(const Stats&)> check;
  };
  const Case cases[] = {
      {"fresh machine", [](Machine&) {},
       [](const Stats& s) {
         EXPECT_EQ(s.ID, 3);
         EXPECT_EQ(s.BBProb, 0);
         EXPECT_EQ(s.RBProb, 0);
         EXPECT_EQ(s.CTProb, 0);
         EXPECT_EQ(s.CombProb, 0);
         EXPECT_EQ(s.Rate, 0);
         EXPECT_EQ(s.BizRate, 0);
         EXPECT_EQ(s.Base, 0);
         EXPECT_EQ(s.Money, 0);
         EXPECT_EQ(s.RenDiff, 0);
         EXPECT_EQ(s.Phase, "normal");
         EXPECT_EQ(s.StartedAt, 1'700'000'000'000);
         EXPECT_EQ(s.RunStartedAt, 0);
       }},
      {"probabilities",
       [](Machine& m) {
         m.St.Games = 1000;
         m.St.BigCount = 4;
         // CT entries have their own count and stay out of the combined figures: 4 BIG and 0 REG
         // give 1000 / 4 = 250, not 1000 / 7.
         m.St.CTCount = 3;
       },
       [](const Stats& s) {
         EXPECT_EQ(s.BBProb, 250.0);
         EXPECT_EQ(s.RBProb, 0);
         EXPECT_DOUBLE_EQ(s.CTProb, 1000.0 / 3);
         EXPECT_EQ(s.CombProb, 250.0);
         EXPECT_EQ(s.BonusTotal, 4);  // CT not included
       }},
      {"rates and money at 20/20",
       [](Machine& m) {
         m.St.In = 1000;
         m.St.Out = 1100;
       },
       [](const Stats& s) {
         EXPECT_DOUBLE_EQ(s.Rate, 110.0);
         EXPECT_DOUBLE_EQ(s.BizRate, 110.0);
         EXPECT_EQ(s.Money, 2000);
         EXPECT_EQ(s.Diff, 100);
       }},
      {"exchange at 5.6",
       [](Machine& m) {
         m.St.In = 1000;
         m.St.Out = 1100;
         m.Set.ExchPrice = 5.6;
       },
       [](const Stats& s) {
         EXPECT_EQ(s.Money, -13840);
         EXPECT_NEAR(s.BizRate, 30.8, 1e-9);
       }},
      {"base",
       [](Machine& m) {
         m.St.Games = 1000;
         m.St.NormalIn = 3000;
         m.St.NormalOut = 2000;
       },
       [](const Stats& s) { EXPECT_EQ(s.Base, 50.0); }},
      {"bonus gain, net",
       [](Machine& m) {
         m.St.Phase = "big";
         m.St.In = 500;
         m.St.Out = 900;
         // BonusIn and BonusOut hold the totals at the bonus start, so the bonus took 500 - 440 =
         // 60 and paid 900 - 600 = 300, a net gain of 240. With GainMode "out" the next case
         // counts the 300 alone.
         m.St.BonusIn = 440;
         m.St.BonusOut = 600;
       },
       [](const Stats& s) { EXPECT_EQ(s.BonusGain, 240); }},
      {"bonus gain, out",
       [](Machine& m) {
         m.Set.GainMode = "out";
         m.St.Phase = "reg";
         m.St.In = 500;
         m.St.Out = 900;
         m.St.BonusIn = 440;
         m.St.BonusOut = 600;
       },
       [](const Stats& s) { EXPECT_EQ(s.BonusGain, 300); }},
      {"bonus gain is 0 in the normal phase",
       [](Machine& m) {
         m.St.In = 500;
         m.St.Out = 900;
         m.St.BonusIn = 440;
         m.St.BonusOut = 600;
       },
       [](const Stats& s) { EXPECT_EQ(s.BonusGain, 0); }},
      {"max hamari over history, CT included, and games since",
       [](Machine& m) {
         // The largest of the current 120 and the entries' 300, 450 and 10 wins, and here that is
         // the CT entry.
         m.St.GamesSince = 120;
         m.St.History = {Bonus{.Type = "BIG", .G = 300}, Bonus{.Type = "CT", .G = 450},
                         Bonus{.Type = "REG", .G = 10}};
       },
       [](const Stats& s) { EXPECT_EQ(s.MaxHamari, 450); }},
      {"max hamari is games since when larger",
       [](Machine& m) {
         m.St.GamesSince = 800;
         m.St.History = {Bonus{.Type = "BIG", .G = 300}};
       },
       [](const Stats& s) { EXPECT_EQ(s.MaxHamari, 800); }},
      {"game countdown off hides its counts",
       [](Machine& m) {
         m.St.GcdLeft = 12;
         m.St.GcdLampLeft = 5;
         m.St.GcdTrig = 6;
       },
       [](const Stats& s) {
         EXPECT_EQ(s.GcdLeft, 0);
         EXPECT_FALSE(s.GcdOn);
         EXPECT_EQ(s.GcdTrig, 0);
       }},
      {"game countdown on",
       [](Machine& m) {
         m.Set.GcdEnable = true;
         m.St.GcdLeft = 12;
         m.St.GcdTrig = 6;
       },
       [](const Stats& s) {
         EXPECT_EQ(s.GcdLeft, 12);
         EXPECT_TRUE(s.GcdOn);
         EXPECT_EQ(s.GcdTrig, 6);
       }},
      {"lamp alone lights gcdOn",
       [](Machine& m) {
         m.Set.GcdEnable = true;
         m.St.GcdLampLeft = 3;
       },
       [](const Stats& s) {
         EXPECT_EQ(s.GcdLeft, 0);
         EXPECT_TRUE(s.GcdOn);
       }},
      {"raw sample, pins, names and record",
       [](Machine& m) {
         // The value lies above the signed 32-bit range, so a signed conversion on the way to the
         // snapshot would show up.
         m.Raw.In = 4000000000u;
         m.Raw.Out = 7;
         m.Raw.BigSt = true;
         m.PinSt = {false, true, true};
         m.Set.Name = "台A";
         m.Set.MakerName = " Maker ";
         m.Set.MachineName = "Model";
         m.Rec->RenDiffMax["Maker／Model"] = 1234;
         m.Rec->RenDiffMax["Other／Model"] = 9999;
       },
       [](const Stats& s) {
         EXPECT_EQ(s.RawIn, 4000000000u);
         EXPECT_EQ(s.RawOut, 7u);
         EXPECT_TRUE(s.SigBig);
         EXPECT_FALSE(s.SigReg);
         EXPECT_EQ(s.PinSt, (std::array<bool, 3>{false, true, true}));
         EXPECT_EQ(s.Name, "台A");
         EXPECT_EQ(s.MakerName, " Maker ");  // shown as set; only the key is trimmed
         EXPECT_EQ(s.RenDiffMax, 1234);
         EXPECT_FALSE(s.Connected);
         EXPECT_EQ(s.Port, "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Fixture for each case keeps settings and records of one case out of the next.
    Fixture f;
    c.setup(*f.m);
    c.check(f.m->Stats());
  }
}

TEST(MachineStats, FillBonusStatsTakesTheValuesOfTheMoment) {
  Fixture f;
  State& st = f.m->St;
  st.Games = 600;
  st.BigCount = 2;
  st.RegCount = 1;
  st.In = 1801;
  st.Out = 2000;
  f.m->Set.LendPrice = 20;
  f.m->Set.ExchPrice = 18.5;
  Bonus b;
  f.m->fillBonusStats(b);
  EXPECT_EQ(b.TotalG, 600);
  EXPECT_EQ(b.Counter, 199);
  EXPECT_DOUBLE_EQ(b.Rate, 2000.0 / 1801 * 100);
  EXPECT_DOUBLE_EQ(b.BizRate, 2000.0 * 18.5 / (20.0 * 1801) * 100);
  // The combined figure divides by both kinds together, 600 / (2 + 1) = 200, while Counter is the
  // plain difference 2000 - 1801 = 199.
  EXPECT_EQ(b.Money, 980);  // 37000 - 36020
  EXPECT_EQ(b.BBProb, 300.0);
  EXPECT_EQ(b.RBProb, 600.0);
  EXPECT_EQ(b.CTProb, 0);
  EXPECT_EQ(b.CombProb, 200.0);
}

TEST(MachineStats, RecordKeyAndClearRecord) {
  Fixture f;
  EXPECT_EQ(f.m->RecKey(), "（機種未設定）");
  f.m->Set.MakerName = "\u3000Maker ";
  EXPECT_EQ(f.m->RecKey(), "Maker／");
  f.rec.RenDiffMax["Maker／"] = 50;
  f.rec.RenDiffMax["（機種未設定）"] = 70;
  EXPECT_EQ(f.m->renRecord(), 50);
  f.m->ClearRecord();
  EXPECT_TRUE(f.rec.Dirty);
  EXPECT_EQ(f.rec.RenDiffMax.count("Maker／"), 0u);
  EXPECT_EQ(f.rec.RenDiffMax.count("（機種未設定）"), 1u);  // other keys untouched
  // Lowering the flag by hand makes the second call observable: clearing an absent key must not
  // mark the records as changed.
  f.rec.Dirty = false;
  f.m->ClearRecord();  // nothing to clear
  EXPECT_FALSE(f.rec.Dirty);
  f.m->Rec = nullptr;  // a machine without records: nothing happens
  f.m->ClearRecord();
  f.m->UpdateRecord();
  EXPECT_EQ(f.m->renRecord(), 0);
}

// A session whose machine has records, and the bonus steps of a chain.
struct Play {
  testkit::Session s;
  Records rec;
  Play() {
    s.m().Rec = &rec;
    s.m().Set.MakerName = "Maker";
    s.m().Set.MachineName = "Model";
  }
  Machine& m() { return s.m(); }
  // A bonus with `games` bonus games of bet 3 and payout `pay`, ended by its tail.
  void bonus(bool isBig, int games, uint32_t pay) {
    if (isBig) {
      s.big(true);
    } else {
      s.reg(true).wait(50);
    }
    // A bonus game changes the difference by pay - 3, which is where the expected gains in the
    // tests come from: 10 games paying 15 give 120.
    for (int i = 0; i < games; i++) s.bet(3).wait(100).pay(pay).wait(500);
    if (isBig) {
      s.big(false);
    } else {
      s.reg(false);
    }
    // The signal going off does not close the bonus at once; the wait and the tick let its tail
    // run out, after which the phase is normal and the history entry is there.
    s.wait(3000).tick();
    // A failing ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(m().St.Phase, "normal");
    m().UpdateRecord();
  }
  void games(int n) {
    // These games pay nothing, so n of them lower the difference by 3n.
    s.games(n, 3, 0);
    m().UpdateRecord();
  }
};

TEST(RenDiff, FollowsAChainAndHoldsItsResultWhenItIsOver) {
  Play p;
  Machine& m = p.m();
  p.games(20);
  EXPECT_EQ(m.RenDiff(), 0);  // no bonus yet

  p.s.big(true);
  const int64_t d0 = m.diff();  // the chain starts here
  // 20 games of 3 medals without payout.
  EXPECT_EQ(d0, -60);
  p.s.bet(3).wait(100).pay(15).wait(500);
  EXPECT_EQ(m.RenDiff(), m.diff() - d0);  // inside the first bonus
  for (int i = 0; i < 9; i++) p.s.bet(3).wait(100).pay(15).wait(500);
  p.s.big(false).wait(3000).tick();
  m.UpdateRecord();
  ASSERT_EQ(m.St.History.size(), 1u);
  const int64_t end1 = m.St.History[0].Counter;
  EXPECT_EQ(end1 - d0, 120);  // 10 games of 15 out, 3 in
  EXPECT_EQ(p.rec.RenDiffMax.at("Maker／Model"), 120);
  EXPECT_TRUE(p.rec.Dirty);

  p.games(10);
  EXPECT_EQ(m.RenDiff(), m.diff() - d0);  // the chain can still continue
  p.bonus(false, 5, 10);                  // a REG within RenG: chain position 2
  ASSERT_EQ(m.St.History.size(), 2u);
  EXPECT_EQ(m.St.History[1].Ren, 2);
  // 120 from the BIG, 30 lost in between and 5 x 7 = 35 from the REG make 125, which beats the 120
  // on record.
  EXPECT_EQ(p.rec.RenDiffMax.at("Maker／Model"), m.St.History[1].Counter - d0);

  p.games(10);
  p.s.big(true);
  EXPECT_EQ(m.St.Chain, 3);
  EXPECT_EQ(m.RenDiff(), m.diff() - d0);  // inside the third bonus, counted from the first
  for (int i = 0; i < 10; i++) p.s.bet(3).wait(100).pay(15).wait(500);
  p.s.big(false).wait(3000).tick();
  m.UpdateRecord();
  ASSERT_EQ(m.St.History.size(), 3u);
  // 125 less 30 for the games between plus 120 from this BIG gives 215.
  const int64_t chain = m.St.History[2].Counter - d0;
  EXPECT_EQ(p.rec.RenDiffMax.at("Maker／Model"), chain);
  EXPECT_EQ(m.settledRenDiff(), std::make_pair(chain, true));

  // Losing on: while the chain may continue the difference falls, once it is over it holds.
  p.games(100);
  EXPECT_EQ(m.St.GamesSince, 100);
  EXPECT_EQ(m.RenDiff(), m.diff() - d0);
  EXPECT_EQ(m.RenDiff(), chain - 300);
  p.games(50);
  // At 100 games since the bonus the chain was still open, at 150 it is over, so the result
  // returns to the value at the last bonus's end and later losses no longer count.
  EXPECT_EQ(m.RenDiff(), chain);
  EXPECT_EQ(m.Stats().RenDiff, chain);
  EXPECT_EQ(m.Stats().RenDiffMax, chain);

  // The record is looked at once per new history entry only.
  p.rec.Dirty = false;
  // With the map emptied and the flag lowered, a second look at the same history entry would show
  // as a new record.
  p.rec.RenDiffMax.clear();
  m.UpdateRecord();
  EXPECT_TRUE(p.rec.RenDiffMax.empty());
  EXPECT_FALSE(p.rec.Dirty);

  // A new, smaller chain does not replace a better record.
  p.rec.RenDiffMax["Maker／Model"] = chain;
  p.bonus(true, 2, 15);
  ASSERT_EQ(m.St.History.size(), 4u);
  EXPECT_EQ(m.St.History[3].Ren, 1);
  EXPECT_EQ(m.settledRenDiff().first, 24);
  EXPECT_EQ(p.rec.RenDiffMax.at("Maker／Model"), chain);
  EXPECT_FALSE(p.rec.Dirty);
  // Counter less the 24 gained is where the new chain began, so the old chain's start must no
  // longer be used.
  EXPECT_EQ(m.RenDiff(), m.diff() - (m.St.History[3].Counter - 24));
}

TEST(RenDiff, CtEntriesAreNotBonusesOfTheChain) {
  Settings set = DefaultSettings();
  set.CTEnable = true;
  set.CTWindow = 2;
  set.CTStartNet = 20;
  set.CTEndNet = -6;
  Play p;
  // This replaces all settings, including the names Play has set; the test reads no record, so the
  // key does not matter.
  p.s.m().Set = set;
  Machine& m = p.m();
  p.games(5);
  p.bonus(true, 10, 15);
  const int64_t d0 = m.St.History[0].Counter - m.St.History[0].Gain;
  p.s.games(2, 3, 15);  // the window's net reaches 24: a CT starts
  // Two losing games bring the two-game window to -6, the end threshold, and the third leaves a
  // margin.
  p.games(3);           // and ends
  ASSERT_EQ(m.St.History.size(), 2u);
  ASSERT_EQ(m.St.History[1].Type, "CT");
  p.bonus(false, 3, 10);
  ASSERT_EQ(m.St.History.size(), 3u);
  // The CT entry sits between the two bonuses in History but takes no chain position, so the REG
  // is second, not third.
  EXPECT_EQ(m.St.History[2].Ren, 2);
  EXPECT_EQ(m.RenDiff(), m.diff() - d0);
  // The medals won and lost around the CT still count: 120 + 24 - 9 + 21 = 156.
  EXPECT_EQ(m.settledRenDiff().first, m.St.History[2].Counter - d0);
}

TEST(RenDiff, CacheIsKeptUntilItsKeysChange) {
  Play p;
  Machine& m = p.m();
  p.games(10);
  p.bonus(true, 4, 15);
  const int64_t d0 = m.St.History[0].Counter - m.St.History[0].Gain;
  EXPECT_EQ(m.RenDiff(), m.diff() - d0);
  EXPECT_TRUE(m.rdc.ok);
  EXPECT_EQ(m.rdc.d, d0);

  // The graph is not walked again while epoch, start time, chain start and entry count stay.
  for (auto& pt : m.St.Points) pt.D += 1000;
  EXPECT_EQ(m.RenDiff(), m.diff() - d0);
  // A changed epoch (a reload) walks it again.
  m.Epoch++;
  EXPECT_EQ(m.RenDiff(), m.diff() - (d0 + 1000));

  // Without the start point on the graph the entry's own numbers stand in.
  m.St.Points.clear();
  // Changing StartedAt drops the cached start, so the lookup has to run and finds no point; it
  // then falls back to the entry's Counter less its Gain, which the shift by 1000 never touched.
  m.St.StartedAt++;
  EXPECT_EQ(m.RenDiff(), m.diff() - d0);
  EXPECT_EQ(m.settledRenDiff().first, m.St.History[0].Gain);
}

// The index of bonus starts is extended as points arrive and cut back to what a JAC restore can
// take back; through random play with many restores it must agree with a walk from scratch.
TEST(RenDiff, BonusIndexAgreesWithAWholeWalk) {
  // A fixed seed makes a failing step repeatable.
  std::mt19937 rng(11);
  testkit::Session s;
  Machine& m = s.m();
  int restores = 0;
  for (int i = 0; i < 6000; i++) {
    s.wait(std::array<int64_t, 6>{40, 150, 600, 1100, 1700, 3000}[rng() % 6]);
    switch (rng() % 10) {
      case 0: s.big(!s.dev().bigSt); break;
      case 1: s.reg(!s.dev().regSt); break;
      case 2: s.tick(); break;
      case 8:  // a REG edge in the same line as medals
        s.dev().setReg(!s.dev().regSt);
        s.dev().in += 3;
        s.dev().out += rng() % 16;
        s.send();
        break;
      case 3: case 4: s.pay(rng() % 16); break;
      case 5: case 6: case 7: s.bet(1 + rng() % 3); break;
      default: s.medals(3, rng() % 16); break;
    }
    // An info event is taken as the sign of a restore.
    for (const Event& e : s.takeEvents()) restores += e.Kind == "info";
    // Only the cached difference is dropped; the walk index stays, so this call extends the index
    // built over all earlier steps.
    m.rdc.ok = false;
    const int64_t viaIndex = m.RenDiff();
    rdCache kept = m.rdc;
    // An empty cache has no index either, so the second call walks the graph from its first point.
    m.rdc = rdCache{};
    ASSERT_EQ(m.RenDiff(), viaIndex) << "after step " << i;
    // The grown index is put back, otherwise the next step would start from a freshly built one
    // and never test the extension.
    m.rdc = std::move(kept);
  }
  // These bounds make sure the random play really reached restores and a long history, without
  // which the comparison would prove little.
  EXPECT_GT(restores, 20);
  EXPECT_GT(m.St.History.size(), 100u);
}

TEST(RenDiff, StartsOverAfterAReset) {
  Play p;
  Machine& m = p.m();
  p.games(10);
  p.bonus(true, 4, 15);
  EXPECT_NE(m.RenDiff(), 0);
  m.ResetCarry(false, false);
  EXPECT_EQ(m.RenDiff(), 0);
  m.UpdateRecord();
  p.s.dev().in += 300;  // a burst after the reset moves the difference away from zero
  p.s.send();
  p.games(5);
  p.bonus(true, 2, 15);
  // One entry, as before the reset, so the entry count alone cannot tell the cache that the
  // session is a new one.
  ASSERT_EQ(m.St.History.size(), 1u);
  // Two games of 15 out and 3 in give 24; a start taken as zero or left from the old session would
  // bring the burst into the result.
  EXPECT_EQ(m.RenDiff(), 24);
  EXPECT_EQ(m.settledRenDiff(), std::make_pair(int64_t{24}, true));
}

}  // namespace
}  // namespace kvr
