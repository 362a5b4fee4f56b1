#include "link/demo_sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/stop_sleep.h"

namespace kvr {
namespace {

struct Line {
  int seq;
  uint32_t in, out, reg, big;
  int regSt, bigSt, at, atSt;
  int64_t t;
};

Line parse(const std::string& s, int64_t t) {
  Line l{};
  int one = 0;
  int n = std::sscanf(s.c_str(), "$CNT,%d,%u,%u,%u,%u,%d,%d,%d,%d,%d", &l.seq, &l.in, &l.out, &l.reg,
                      &l.big, &l.regSt, &l.bigSt, &one, &l.at, &l.atSt);
  EXPECT_EQ(n, 10) << s;
  EXPECT_EQ(one, 1) << s;
  l.t = t;
  return l;
}

// A simulator on a virtual clock: every wait advances the clock at once, so a day of play takes
// moments. The run stops itself after `limit` lines.
struct VirtualRun {
  double realMs = 0;
  std::vector<double> sleeps;
  std::vector<std::string> texts;
  std::vector<Line> lines;
  std::shared_ptr<Sim> sim;

  VirtualRun(double speed, size_t limit, uint64_t seed = 12345) {
    Sim::Env env;
    env.wallMs = [] { return int64_t{1'700'000'000'000}; };
    env.elapsedMs = [this] { return realMs; };
    env.sleep = [this](double ms, std::stop_token st) {
      if (sleeps.size() < 64) sleeps.push_back(ms);
      realMs += ms;
      return !st.stop_requested();
    };
    env.seed = seed;
    sim = Sim::NewSim(
        [this, limit](const std::string& s, int64_t t) {
          texts.push_back(s);
          lines.push_back(parse(s, t));
          if (lines.size() >= limit) sim->Stop();
        },
        speed, env);
  }
  void run() { sim->Run(std::stop_token{}); }
};

TEST(Sim, SpeedZeroOrNegativeMeansRealTime) {
  for (double s : {0.0, -1.0}) {
    VirtualRun r(s, 5);
    EXPECT_EQ(r.sim->speed(), 1.0);
    r.run();
    ASSERT_FALSE(r.sleeps.empty());
    EXPECT_DOUBLE_EQ(r.sleeps[0], 45.0);  // a bet's wait in real milliseconds
  }
}

TEST(Sim, FirstLineIsTheZeroBaselineAndSequenceWraps) {
  VirtualRun r(100, 65540);
  r.run();
  ASSERT_EQ(r.lines.size(), 65540u);
  EXPECT_EQ(r.texts[0], "$CNT,0,0,0,0,0,0,0,1,0,0");
  for (size_t k = 0; k < r.lines.size(); k++) ASSERT_EQ(r.lines[k].seq, int(k % 65536)) << k;
  EXPECT_EQ(r.lines[65536].seq, 0);
}

// One medal per line, counters never go back, and the simulated gaps inside and around games are
// 45/55 ms per medal and 1800/2200 ms around the payout, on a clock running ten times as fast.
TEST(Sim, GamesFollowTheTimingModel) {
  VirtualRun r(10, 200000);
  r.run();
  ASSERT_FALSE(r.sleeps.empty());
  EXPECT_DOUBLE_EQ(r.sleeps[0], 4.5);

  struct Game {
    int64_t start;
    uint32_t bets = 0, pays = 0;
  };
  std::vector<Game> games;
  int64_t lastBet = -1;
  for (size_t k = 1; k < r.lines.size(); k++) {
    const Line &a = r.lines[k - 1], &b = r.lines[k];
    ASSERT_LE(b.in - a.in + b.out - a.out, 1u) << r.texts[k];
    ASSERT_GE(b.in, a.in);
    ASSERT_GE(b.out, a.out);
    ASSERT_GE(b.t, a.t);
    if (b.in > a.in) {
      if (lastBet >= 0 && b.t - lastBet == 45 && !games.empty() && games.back().pays == 0) {
        games.back().bets++;
      } else {
        games.push_back({b.t, 1, 0});
      }
      lastBet = b.t;
    } else if (b.out > a.out && !games.empty()) {
      games.back().pays++;
    }
  }
  ASSERT_GT(games.size(), 1000u);
  for (size_t g = 0; g + 1 < games.size(); g++) {
    const Game& x = games[g];
    ASSERT_TRUE(x.bets == 3 || x.bets == 1) << g;
    int64_t want = x.bets * 45 + 1800 + x.pays * 55 + 2200;
    ASSERT_EQ(games[g + 1].start - x.start, want) << "game " << g;
  }
  // A 3-medal game paying 8 takes 4575 simulated ms, 457.5 real ms at speed 10.
  EXPECT_EQ(3 * 45 + 1800 + 8 * 55 + 2200, 4575);
}

// The BIG raises its signal with its count; its JAC games raise the REG signal under the BIG
// signal without counting a REG; a REG counts and raises its signal alone.
TEST(Sim, BonusesAndAtFollowTheModel) {
  VirtualRun r(100, 600'000, 777);
  r.run();
  int bigs = 0, regs = 0, ats = 0, regInBig = 0;
  uint64_t bigPaid = 0;
  for (size_t k = 1; k < r.lines.size(); k++) {
    const Line &a = r.lines[k - 1], &b = r.lines[k];
    if (b.big != a.big) {
      ASSERT_EQ(b.big, a.big + 1);
      ASSERT_TRUE(b.bigSt && !a.bigSt) << r.texts[k];
      bigs++;
    }
    if (b.reg != a.reg) {
      ASSERT_EQ(b.reg, a.reg + 1);
      ASSERT_FALSE(b.bigSt);
      ASSERT_TRUE(b.regSt && !a.regSt) << r.texts[k];
      regs++;
    }
    if (b.regSt && !a.regSt && b.bigSt) regInBig++;
    if (b.at != a.at) {
      ASSERT_TRUE(b.atSt && !a.atSt);
      ats++;
    }
    if (b.bigSt) bigPaid += b.out - a.out;
  }
  ASSERT_GT(bigs, 20);
  // Three JACs per BIG.
  EXPECT_GE(regInBig, 3 * (bigs - 1));
  EXPECT_LE(regInBig, 3 * bigs);
  // BIG is about 1/230 per normal game, REG 1/420, AT starts 1/700 while none runs.
  double ratio = double(bigs) / regs;
  EXPECT_GT(ratio, 420.0 / 230 * 0.6);
  EXPECT_LT(ratio, 420.0 / 230 * 1.6);
  EXPECT_GT(ats, 0);
  EXPECT_GT(bigPaid / bigs, 150u);
}

TEST(Sim, CounterClearZeroesFourCountersAndKeepsTheRest) {
  VirtualRun r(100, 30000, 99);
  r.run();
  Sim::Counters before = r.sim->counters();
  ASSERT_GT(before.in, 0u);
  ASSERT_GT(before.out, 0u);
  r.sim->ClearCounters();
  Sim::Counters c = r.sim->counters();
  EXPECT_EQ(c.in, 0u);
  EXPECT_EQ(c.out, 0u);
  EXPECT_EQ(c.reg, 0u);
  EXPECT_EQ(c.big, 0u);
  EXPECT_EQ(c.at, before.at);
  EXPECT_EQ(c.seq, before.seq);
  size_t n = r.texts.size();
  r.sim->Report();  // a stopped simulator reports nothing
  EXPECT_EQ(r.texts.size(), n);
}

TEST(Sim, ClearBetweenUpdatesIsReportedAsZeros) {
  std::vector<std::string> lines;
  std::shared_ptr<Sim> sim;
  Sim::Env env;
  int waits = 0;
  size_t cleared = 0;
  env.sleep = [&](double, std::stop_token st) {
    if (++waits == 10) {
      sim->ClearAndReport([&] { cleared = lines.size(); });
    }
    if (waits == 20) sim->Stop();
    return !st.stop_requested();
  };
  env.seed = 5;
  sim = Sim::NewSim([&](const std::string& l, int64_t) { lines.push_back(l); }, 100, env);
  sim->Run(std::stop_token{});
  ASSERT_GT(cleared, 2u);
  ASSERT_GT(lines.size(), cleared + 1);
  Line z = parse(lines[cleared], 0);
  EXPECT_EQ(z.in, 0u);
  EXPECT_EQ(z.out, 0u);
  EXPECT_EQ(z.seq, int(cleared));
  Line next = parse(lines[cleared + 1], 0);
  EXPECT_LE(next.in + next.out, 1u);
}

// A clear from another task while Run plays at full pace: the marker its callback leaves is
// followed directly by the report of the zeros.
TEST(Sim, ClearFromAnotherTaskIsFollowedByItsZeroReport) {
  // The lines as the emitter and the clear's callback leave them, from two tasks.
  struct Lines {
    Mutex m;
    std::vector<std::string> all GUARDED_BY(m);
    void add(std::string l) {
      MutexLock lk(m);
      all.push_back(std::move(l));
    }
  } out;
  Sim::Env env;
  env.sleep = [](double, std::stop_token st) {
    std::this_thread::yield();
    return !st.stop_requested();
  };
  auto sim = Sim::NewSim([&](const std::string& l, int64_t) { out.add(l); }, 1000, env);
  std::jthread run([sim](std::stop_token st) { sim->Run(st); });
  for (int k = 0; k < 20; k++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sim->ClearAndReport([&] { out.add("$CLR"); });
  }
  run.request_stop();
  run.join();
  MutexLock lk(out.m);
  const std::vector<std::string>& lines = out.all;
  int clears = 0;
  for (size_t k = 0; k < lines.size(); k++) {
    if (lines[k] != "$CLR") continue;
    clears++;
    ASSERT_LT(k + 1, lines.size());
    Line z = parse(lines[k + 1], 0);
    EXPECT_EQ(z.in + z.out + z.reg + z.big, 0u) << lines[k + 1];
  }
  EXPECT_EQ(clears, 20);
}

TEST(Sim, StopDuringAWaitEndsRunWithoutAFurtherLine) {
  std::atomic<int> lines{0};
  std::atomic<int> linesAtWait{-1};
  Sim::Env env;
  env.seed = 12345;  // a first round of plain games (a bonus drawn first would change the count)
  int waits = 0;
  env.sleep = [&](double, std::stop_token st) {
    if (++waits < 3) return true;
    linesAtWait = lines.load();
    return sleepUnlessStopped(st, std::chrono::hours(24));  // the third wait lasts until the stop
  };
  auto sim = Sim::NewSim([&](const std::string&, int64_t) { lines++; }, 1.0, env);
  std::jthread t([sim](std::stop_token st) { sim->Run(st); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (linesAtWait < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(linesAtWait.load(), 4);  // baseline + three bets
  t.request_stop();
  t.join();
  EXPECT_EQ(lines.load(), 4);
  EXPECT_TRUE(sim->stopped());
}

TEST(Sim, NowRunsAtSpeedFromTheWallClock) {
  double real = 0;
  Sim::Env env;
  env.wallMs = [] { return int64_t{1000}; };
  env.elapsedMs = [&] { return real; };
  auto sim = Sim::NewSim(nullptr, 2.5, env);
  EXPECT_EQ(sim->Now(), 1000);
  real = 100;
  EXPECT_EQ(sim->Now(), 1250);
  Clock c = sim->clock();
  EXPECT_EQ(c(), 1250);
}

}  // namespace
}  // namespace kvr
