// Long mixed play sessions checked against what must hold whatever the details: every normal game
// is classified once, history numbers run on, counts match the history, the graph only moves
// forward in games.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/machine.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

using testkit::Session;

// A linear congruential generator on wrapping 64-bit arithmetic, so a seed replays the same
// session on every platform. The result is in 0..n−1 and n must not be 0; the shift drops the low
// bits, which repeat after short periods.
struct Lcg {
  uint64_t x;
  uint32_t next(uint32_t n) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((x >> 33) % n);
  }
};

// Of 100 rolls, 0..2 play a BIG, 3..4 a REG, 5..6 flip the AT signal and the rest play one plain
// game. On a device without AT, rolls 5 and 6 become plain games too.
void play(Session& s, Lcg& r, int rounds) {
  for (int i = 0; i < rounds; i++) {
    const uint32_t roll = r.next(100);
    if (roll < 3) {
      s.big(true).games(static_cast<int>(5 + r.next(20)), 3, 15);
      if (r.next(4) == 0) s.reg(true).game(3, 15).reg(false);  // a JAC game
      s.big(false);
      if (r.next(3) == 0) s.wait(3000).tick();
    } else if (roll < 5) {
      s.reg(true).games(static_cast<int>(3 + r.next(8)), 3, 12).reg(false);
      if (r.next(2) == 0) s.wait(3000).tick();
    } else if (roll < 7 && s.dev().withAT) {
      s.atSig(!s.dev().atSt);
    } else {
      // Plain games with a roll below 20 pay 1..15 medals; the others pay nothing.
      const uint32_t pay = roll < 20 ? 1 + r.next(15) : 0;
      s.bet(3).wait(r.next(300));
      if (pay) s.pay(pay);
      s.wait(200 + r.next(2000));
      if (r.next(5) == 0) s.tick();
    }
  }
  // Both signals are dropped and time moves on before Stop, because the checks expect the phase to
  // be normal again.
  s.big(false).reg(false).wait(5000).tick();
  s.m().Stop();
}

TEST(Session, MixedPlayKeepsTheBooksStraight) {
  // The remainders mix the options differently per seed: seed 5, for example, has CT periods and
  // the AT signal together.
  for (uint64_t seed = 1; seed <= 12; seed++) {
    Settings set = DefaultSettings();
    set.GameMode = seed % 3 == 0 ? "fixed" : "auto";
    set.IgnoreRegInBig = seed % 2 == 0;
    set.CTEnable = seed % 4 == 1;
    set.GcdEnable = true;
    set.GcdStart[1] = true;
    set.Countdown[2] = 3;
    Session s(set, /*withAT=*/seed % 5 == 0);
    Lcg r{seed};
    play(s, r, 1500);
    const State& st = s.st();
    SCOPED_TRACE(seed);

    EXPECT_EQ(std::accumulate(st.Payouts.begin(), st.Payouts.end(), int64_t{0}), st.Games);
    EXPECT_EQ(st.Phase, "normal");
    int64_t big = 0, reg = 0, ct = 0;
    for (size_t i = 0; i < st.History.size(); i++) {
      const Bonus& b = st.History[i];
      EXPECT_EQ(b.No, static_cast<int64_t>(i) + 1);
      int64_t* count = b.Type == "BIG" ? &big : b.Type == "REG" ? &reg : &ct;
      EXPECT_EQ(b.TypeNo, ++*count);
      if (b.Type != "CT") {
        EXPECT_LE(b.Gain, st.MaxGain);
        EXPECT_LE(b.Ren, st.MaxChain);
        EXPECT_GE(b.Ren, 1);
      }
      if (i > 0) {
        EXPECT_GE(b.End, st.History[i - 1].End);
      }
    }
    EXPECT_EQ(big, st.BigCount);
    EXPECT_EQ(reg, st.RegCount);
    // A CT period still open is already counted but has no history entry yet.
    EXPECT_EQ(ct + (st.InCT ? 1 : 0), st.CTCount);
    EXPECT_GT(big + reg, 0);
    for (size_t i = 1; i < st.Points.size(); i++) EXPECT_GE(st.Points[i].G, st.Points[i - 1].G);
    EXPECT_EQ(st.Points.back().D, st.Out - st.In);
    EXPECT_LE(st.NormalIn, st.In);
    EXPECT_LE(st.NormalOut, st.Out);
    // The device counters are cumulative, so equality means no medal was lost or counted twice.
    EXPECT_EQ(st.In, static_cast<int64_t>(s.dev().in));
    EXPECT_EQ(st.Out, static_cast<int64_t>(s.dev().out));
  }
}

}  // namespace
}  // namespace kvr
