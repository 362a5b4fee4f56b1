// Games from medal steps: where one game ends and the next begins, late payouts, payout classes,
// the occurrence countdowns and the game countdown.
#include <string>

#include "engine/machine.h"

namespace kvr {

// Takes one medal in. The game boundary is decided before the medal is counted, so with InPerGame
// 3 the fourth medal closes the first game and becomes medal one of the second.
void Machine::onIn(int64_t t) {
  if (ending) bonusEnd();  // the first medal after a bonus signal dropped ends the bonus
  const bool full = !gameOpen || gameIn >= Set.InPerGame;
  const bool gap = Set.GameMode == "auto" && gameOpen && (outSinceIn || t - lastInTime > Set.GapMs);
  if (full || gap) {
    const bool quick = gameOpen && gameOut > 0 && t - lastOutAt < kLatePayoutMs;
    if (quick) {
      // The payout may still go on: park the game where late medals can find it.
      flushPrev();
      prevOpen = true;
      prevNormal = gameNormal;
      prevIn = gameIn;
      prevOut = gameOut;
      // St.Games moves on below, so the number is kept for the point added when this game is
      // finally classified.
      prevG = St.Games;
      gameOpen = false;
    } else {
      closeGame();
    }
    gameOpen = true;
    gameNormal = St.Phase == kPhaseNormal;
    gameIn = 0;
    gameOut = 0;
    outSinceIn = false;
    if (gameNormal) {
      St.Games++;
      St.GamesSince++;
    } else {
      St.BonusG++;
    }
  }
  gameIn++;
  lastInTime = t;
  St.In++;
  if (St.Phase == kPhaseNormal) St.NormalIn++;
}

// Late medals join the parked game while each follows the last payout by less than kLatePayoutMs;
// lastOutAt moves with each one, so the window slides along with a long payout.
void Machine::onOut(int64_t n, int64_t t) {
  St.Out += n;
  if (St.Phase == kPhaseNormal) St.NormalOut += n;
  if (prevOpen && gameOut == 0 && t - lastOutAt < kLatePayoutMs) {
    prevOut += n;
  } else {
    flushPrev();
    if (gameOpen) {
      gameOut += n;
      outSinceIn = true;
    }
  }
  lastOutAt = t;
  if (St.Phase != kPhaseNormal) addBonusPoint();
}

// Books a step too large to replay medal by medal. Games are estimated from the medals in and the
// remainder is dropped: 40 medals at 3 a game give 13. The burst itself gets no payout class, only
// one point with -1 as its payout.
void Machine::bulkAdd(int64_t dIn, int64_t dOut) {
  closeGame();
  St.In += dIn;
  St.Out += dOut;
  if (St.Phase == kPhaseNormal) {
    St.NormalIn += dIn;
    St.NormalOut += dOut;
    const int64_t g = dIn / (Set.InPerGame > 0 ? Set.InPerGame : 1);  // settings may be unnormalised
    St.Games += g;
    St.GamesSince += g;
    addPoint(Point{St.Games, diff(), kPointNormal, -1});
  }
}

void Machine::flushPrev() {
  if (!prevOpen) return;
  prevOpen = false;
  closeWith(prevNormal, prevIn, prevOut, prevG);
}

void Machine::closeGame() {
  flushPrev();
  if (!gameOpen) return;
  gameOpen = false;
  closeWith(gameNormal, gameIn, gameOut, St.Games);
}

void Machine::closeWith(bool normal, int64_t in, int64_t out, int64_t g) {
  if (!normal) return;
  const int64_t c = out > kClasses - 1 ? kClasses - 1 : (out < 0 ? 0 : out);
  const auto ci = static_cast<size_t>(c);
  St.Payouts[ci]++;
  if (c >= 1 && Set.Countdown[ci] > 0) {
    // Testing <= 0 lets a count still at 0 after a settings change fire at the next hit, going to
    // -1, and then reload.
    if (--St.CountdownLeft[ci] <= 0) {
      emit(kEvCountdown, std::to_string(c) + kTxtClassCountdownEnd, c);
      St.CountdownLeft[ci] = Set.Countdown[ci];
    }
  }
  gcdGame(c);
  addPoint(Point{g, diff(), St.InCT ? kPointCT : kPointNormal, out});
  ctUpdate(out - in);
}

// Counts down before looking at the trigger, so the triggering game is not charged to its own
// countdown, and a game that brings GcdLeft to 0 can start a new one even with GcdRestart off.
void Machine::gcdGame(int64_t c) {
  if (!Set.GcdEnable) return;
  if (St.GcdLeft > 0) {
    if (--St.GcdLeft == 0) emit(kEvCountdown, gcdTitle(Set) + kTxtGcdEnd, 0);
  }
  if (St.GcdLampLeft > 0) St.GcdLampLeft--;
  if (c <= 0 || c >= kClasses) return;
  const auto ci = static_cast<size_t>(c);
  if (Set.GcdStart[ci]) {
    if (St.GcdLeft == 0 || Set.GcdRestart) {
      St.GcdLeft = Set.GcdGames;
      St.GcdTrig = c;
    }
  } else if (Set.GcdLamp[ci]) {
    St.GcdLampLeft = Set.GcdGames;
    St.GcdTrig = c;
  }
}

}  // namespace kvr
