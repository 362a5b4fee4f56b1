/*
 * Drives the replayer with entries of the form "<ms> <text>" and checks what the machine behind it
 * then holds. Most tests feed lines to a Replayer, where feed() answers "" or an error text, and
 * read the live state between lines through slot(). finish() adds the settle ticks and returns the
 * state, events and stats. The first test compares this with a bare Machine on its own clock; the
 * last one goes through run() and its streams.
 */
#include "app/replay.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "base/jsonio.h"
#include "engine/testkit.h"

namespace kvr::replay {
namespace {

std::string stateText(const Machine& m) { return jsonio::encode(nlohmann::ordered_json(m.St)); }

// The replay skips ticks while no timer is due; the outcome must equal ticking every 250 ms.
TEST(Replayer, SkippedTicksGiveTheSameOutcomeAsEveryTick) {
  for (int64_t tailMs : {0, 700, 2500}) {
    SCOPED_TRACE("tailMs " + std::to_string(tailMs));
    Settings set = DefaultSettings();
    set.TailMs = tailMs;
    set.IgnoreRegInBig = tailMs != 700;

    std::mt19937 rng(static_cast<unsigned>(tailMs) + 7);
    testkit::Device dev;
    std::vector<std::pair<int64_t, std::string>> entries;
    int64_t t = 5'000'000;
    entries.push_back({t, dev.line()});
    entries.push_back({t, "!start"});
    // A gap of 0 puts two entries at one time, the short gaps leave several entries between two
    // ticks, and 9000 spans 36 ticks.
    const int64_t gaps[] = {0, 40, 120, 260, 600, 999, 1000, 1400, 1600, 2600, 9000};
    for (int i = 0; i < 3000; i++) {
      t += gaps[rng() % std::size(gaps)];
      switch (rng() % 10) {
        case 0: dev.setBig(!dev.bigSt); break;
        case 1: dev.setReg(!dev.regSt); break;
        case 2: case 3: case 4: dev.out += rng() % 16; break;
        default: dev.in += 1 + rng() % 3; break;
      }
      entries.push_back({t, dev.line()});
    }

    // Reference: every tick on the 250 ms grid from the first entry's time.
    std::unique_ptr<Machine> ref = NewMachine(1);
    int64_t clock = entries[0].first;
    ref->now = [&clock] { return clock; };
    ref->Set = set;
    ref->Reset();
    std::vector<Event> refEvents;
    int64_t next = entries[0].first + kTickMs;
    // Runs the grid up to and including until, so a tick due at an entry's own time comes before
    // that entry. next lives outside the lambda and keeps the grid fixed to the first entry: with
    // entries at 5000000 and 5000260, one tick at 5000250 falls between them.
    auto tickTo = [&](int64_t until) {
      for (; next <= until; next += kTickMs) {
        clock = next;
        ref->Tick();
      }
    };
    for (const auto& [at, text] : entries) {
      tickTo(at);
      clock = at;
      if (text == "!start") {
        ref->Start();
      } else {
        ref->HandleLine(text);
      }
    }
    // finish() settles after the last entry too, so the reference has to be ticked over the same
    // span, or a tail still open would end in one run only.
    tickTo(entries.back().first + kDefaultSettleMs);

    Replayer r(set);
    for (const auto& [at, text] : entries) ASSERT_EQ(r.feed(std::to_string(at) + " " + text), "");
    auto out = r.finish();

    // Without a real history two nearly empty states would match and prove nothing.
    EXPECT_GT(ref->St.History.size(), 10u);
    {
      std::string a = jsonio::encode(out["state"]), b = stateText(*ref);
      size_t i = 0;
      while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
      EXPECT_EQ(a, b) << "first difference at " << i << ": replay ..." << a.substr(i > 300 ? i - 300 : 0, 400)
                      << "\n reference ..." << b.substr(i > 300 ? i - 300 : 0, 400);
    }
    nlohmann::ordered_json refEv = nlohmann::ordered_json::array();
    for (const auto& e : ref->Events) refEv.push_back(e);
    EXPECT_EQ(jsonio::encode(out["events"]), jsonio::encode(refEv));
  }
}

// Each bad line meets a fresh replayer that has taken two good entries at 1000. It must give an
// error and leave the clock, the state and the settings as they were.
TEST(Replayer, MalformedEntriesAreSkippedWithoutEffect) {
  const char* bad[] = {
      "x $CNT,1,3,0,0,0,0,0",
      "-5 $CNT,1,3,0,0,0,0,0",
      "1e3 $CNT,1,3,0,0,0,0,0",
      "99999999999999999999 $CNT,1,3,0,0,0,0,0",
      "1000000000000000001 $CNT,1,3,0,0,0,0,0",  // beyond the time range
      "2000",                                     // no text
      "900 $CNT,1,3,0,0,0,0,0",                   // before the previous entry
      "2000 !bogus",
      "2000 !start now",
      "2000 !reset 1",
      "2000 !resetCarry",
      "2000 !resetCarry 1",
      "2000 !resetCarry 2 0",
      "2000 !resetCarry 1 1 1",
      "2000 !settings",
      "2000 !settings [1]",
      "2000 !settings {\"tailMs\":",
      "2000 !settings {\"tailMs\":\"long\"}",
      "2000 !settings {\"countdown\":[1,\"x\"]}",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    Replayer r(DefaultSettings());
    ASSERT_EQ(r.feed("1000 !start"), "");
    ASSERT_EQ(r.feed("1000 $CNT,1,0,0,0,0,0,0"), "");
    const std::string before = stateText(r.slot().machine());
    const std::string settingsBefore = jsonio::encode(nlohmann::ordered_json(r.slot().Set));
    EXPECT_NE(r.feed(line), "");
    EXPECT_EQ(r.clockMs(), 1000);
    EXPECT_EQ(stateText(r.slot().machine()), before);
    EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(r.slot().Set)), settingsBefore);
    // Time still runs from the last good entry.
    EXPECT_EQ(r.feed("1000 $CNT,2,3,0,0,0,0,0"), "");
    // The medals went from 0 to 3. The good entry is again at 1000, so it would have been refused
    // as too early had the bad one moved the clock to 2000.
    EXPECT_EQ(r.slot().St.In, 3);
  }
  Replayer r(DefaultSettings());
  // Blank lines and # notes need no time, even before the first entry. A lone "\r" is what an
  // empty CR LF line leaves after a split at "\n".
  for (const char* ignored : {"", "   ", "# 5 !stop", "  # note", "\r"}) EXPECT_EQ(r.feed(ignored), "");
}

TEST(Replayer, CommandsActAsTheControlEndpointDoes) {
  Settings set = DefaultSettings();
  set.Countdown[2] = 3;
  set.GcdEnable = true;
  set.GcdStart[2] = true;
  Replayer r(set);
  const Slot& m = r.slot();
  ASSERT_EQ(r.feed("0 $CNT,1,0,0,0,0,0,0"), "");
  EXPECT_EQ(m.St.StartedAt, 0);  // the count begins at the first entry's time
  ASSERT_EQ(r.feed("10 !start"), "");
  EXPECT_TRUE(m.St.Running);
  EXPECT_EQ(m.St.RunStartedAt, 10);
  // Two 2-medal games.
  for (int i = 0; i < 2; i++) {
    // The counters are running totals. The first pass sends in 3, out 0 and then in 3, out 2; the
    // second sends in 6, out 2 and then in 6, out 4. Each game therefore bets 3 and pays 2.
    int64_t at = 1000 + i * 3000;
    std::string in = std::to_string(3 * (i + 1)), out = std::to_string(2 * (i + 1));
    ASSERT_EQ(r.feed(std::to_string(at) + " $CNT,2,"  + in + "," + std::to_string(2 * i) + ",0,0,0,0"), "");
    ASSERT_EQ(r.feed(std::to_string(at + 100) + " $CNT,3," + in + "," + out + ",0,0,0,0"), "");
  }
  ASSERT_EQ(r.feed("9000 $CNT,4,9,4,0,0,0,0"), "");  // closes the second game
  // Two closed games take the countdown from 3 to 1; the second counts only once the bet at 9000
  // has closed it.
  EXPECT_EQ(m.St.CountdownLeft[2], 1);
  EXPECT_EQ(m.St.GcdLeft, 32);

  // Settings changes other than the countdowns leave what is left of them.
  ASSERT_EQ(r.feed("9050 !settings {\"name\":\"x\",\"tailMs\":-4}"), "");
  EXPECT_EQ(m.Set.Name, "x");
  EXPECT_EQ(m.Set.TailMs, 2500);  // normalised
  EXPECT_EQ(m.St.CountdownLeft[2], 1);

  ASSERT_EQ(r.feed("9100 !countdownReset"), "");
  EXPECT_EQ(m.St.CountdownLeft[2], 3);
  EXPECT_EQ(m.St.GcdLeft, 0);

  // Changed countdowns reload what is left.
  ASSERT_EQ(r.feed("9300 !settings {\"countdown\":[0,0,5]}"), "");
  EXPECT_EQ(m.St.CountdownLeft[2], 5);
  EXPECT_TRUE(m.Set.GcdEnable);  // absent keys keep their values

  ASSERT_EQ(r.feed("9400 !resetCarry 1 0"), "");
  ASSERT_EQ(m.St.CycleCarry.size(), 1u);
  EXPECT_EQ(m.St.CycleCarry[0].Type, "CARRY");
  EXPECT_EQ(m.St.CycleCarry[0].G, 3);
  EXPECT_FALSE(m.St.CarryNoCycle);
  EXPECT_FALSE(m.St.CarryTenjo);
  EXPECT_EQ(m.St.StartedAt, 9400);

  // A plain reset drops the entry that resetCarry kept. Neither of them stops the machine; that
  // takes !stop.
  ASSERT_EQ(r.feed("9500 !reset"), "");
  EXPECT_TRUE(m.St.CycleCarry.empty());
  EXPECT_TRUE(m.St.Running);
  ASSERT_EQ(r.feed("9600 !stop"), "");
  EXPECT_FALSE(m.St.Running);
}

TEST(Replayer, RecordFollowsEveryChangeWithTheToolsOwnRecords) {
  Settings set = DefaultSettings();
  set.MakerName = "M";
  Replayer r(set);
  const char* lines[] = {
      "0 $CNT,1,0,0,0,0,0,0", "0 !start",
      "100 $CNT,2,3,0,0,1,0,1",   // BIG; its edge comes before the sample's medals
      "400 $CNT,3,6,15,0,1,0,1",  // a second BIG game: 6 in, 15 out
      "800 $CNT,4,6,15,0,1,0,0",  // signal off; the tail ends it during a tick
  };
  for (const char* l : lines) ASSERT_EQ(r.feed(l), "");
  // The last line is at 800, before the tail has run out, so the BIG ends only in the ticks that
  // finish() adds.
  auto out = r.finish();
  EXPECT_EQ(out["state"]["history"].size(), 1u);
  // 15 out less 6 in. The 3 medals of the sample at 100 belong to the BIG because its edge is
  // taken first; without them the difference would be 12.
  EXPECT_EQ(r.records().RenDiffMax.at("M／"), 9);
  EXPECT_TRUE(r.records().Dirty);
  EXPECT_EQ(out["stats"]["renDiffMax"], 9);
  // Ticks fall on multiples of 250 from the first entry at 0: 3250 is only 2450 ms after 800, and
  // 3500 is 2700 ms after it.
  EXPECT_EQ(out["state"]["history"][0]["end"], 3500);  // first tick more than 2500 ms after 800
}

// A board swapped on a running machine: its lifetime counters are a new baseline, never medals.
// The recorded "!baseline" mark says where the link dropped the old one.
TEST(Replayer, BaselineMarkKeepsABoardSwapFromCountingPhantomMedals) {
  // Both boards take one bet of 3, which gives 6 with the mark. Without it the jump from 103 to
  // 5000 counts as 4897 medals more, 4903 in all.
  struct Case {
    bool mark;
    int64_t wantIn;
  } cases[] = {{true, 6}, {false, 6 + (5000 - 103)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark ? "with the mark" : "without it");
    Replayer r(DefaultSettings());
    ASSERT_EQ(r.feed("0 !start"), "");
    ASSERT_EQ(r.feed("10 $CNT,1,100,0,0,0,0,0"), "");
    ASSERT_EQ(r.feed("20 $CNT,2,103,0,0,0,0,0"), "");  // one bet on the first board
    if (c.mark) {
      ASSERT_EQ(r.feed("30 !baseline"), "");
    }
    ASSERT_EQ(r.feed("40 $CNT,1,5000,2000,0,0,0,0"), "");  // the other board's lifetime counters
    ASSERT_EQ(r.feed("50 $CNT,2,5003,2000,0,0,0,0"), "");
    EXPECT_EQ(r.slot().St.In, c.wantIn);
  }
  Replayer r(DefaultSettings());
  EXPECT_NE(r.feed("0 !baseline now"), "");
}

// The override holds key by key against settings recorded later: inPerGame stays 2 although the
// entry says 3, while name, which the override does not mention, comes from the entry.
TEST(Replayer, OverrideWinsOverTheRecordedSettings) {
  Replayer r(DefaultSettings());
  ASSERT_EQ(r.overrideSettings(R"({"inPerGame":2})"), "");
  EXPECT_EQ(r.slot().Set.InPerGame, 2);
  ASSERT_EQ(r.feed(R"(0 !settings {"inPerGame":3,"name":"recorded"})"), "");
  EXPECT_EQ(r.slot().Set.InPerGame, 2);
  EXPECT_EQ(r.slot().Set.Name, "recorded");
  EXPECT_NE(r.overrideSettings(R"({"inPerGame":"two"})"), "");
}

// The warning needs counter lines and no start: the first case has both, the second starts the
// machine, and the third has no counter line.
TEST(ReplayRun, WarnsWhenLinesCameButTheMachineNeverRan) {
  struct Case {
    const char* input;
    bool warns;
  } cases[] = {
      {"0 $CNT,1,100,0,0,0,0,0\n10 $CNT,2,103,0,0,0,0,0\n", true},
      {"0 !start\n5 $CNT,1,100,0,0,0,0,0\n10 $CNT,2,103,0,0,0,0,0\n", false},
      {"0 !settings {}\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out, err;
    ASSERT_TRUE(run(in, DefaultSettings(), 0, out, err));
    EXPECT_EQ(err.str().find("never ran") != std::string::npos, c.warns) << err.str();
  }
}

}  // namespace
}  // namespace kvr::replay
