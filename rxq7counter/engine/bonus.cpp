// BIG and REG bonuses: start and end, medals moved into a bonus, the JAC REG that undoes a BIG end,
// chains, and the bonus's points on the graph.
#include <algorithm>
#include <string>

#include "engine/machine.h"

namespace kvr {

void Machine::bonusStart(std::string_view type, int64_t t) {
  if (ending && St.Phase == type) {
    ending = false;  // the same bonus goes on
    return;
  }
  bigSnap.reset();
  if (ending) bonusEnd();
  // A repeated start of the running bonus changes nothing; a bonus of the other type is ended
  // first, so each gets its own history entry.
  if (St.Phase == type) return;
  if (St.Phase != kPhaseNormal) bonusEnd();

  // The payout seen in the game in which the signal rose belongs to the bonus.
  int64_t moved = 0;
  // This must precede closeGame, which then classifies the game without its payout. With 15 medals
  // paid in that game and Out at 15, BonusOut becomes 0, so the bonus's gain includes them.
  if (gameOpen && gameNormal && gameOut > 0) {
    moved = gameOut;
    gameOut = 0;
    St.NormalOut -= moved;
  }
  closeGame();
  // Only an estimated period ends here; one driven by the AT signal runs on through the bonus.
  if (St.InCT && !atDriven()) ctEnd();
  if (Set.GcdClearBonus) clearGcd();

  St.Phase = std::string(type);
  St.BonusIn = St.In;
  St.BonusOut = St.Out - moved;
  St.BonusG = 0;
  St.BonusStart = t;
  St.PendingG = St.GamesSince;
  if (St.HadBonus && St.GamesSince <= Set.RenG) {
    St.Chain++;
  } else {
    St.Chain = 1;
  }
  St.PendingRen = St.Chain;
  St.MaxChain = std::max(St.MaxChain, St.Chain);
  const bool big = type == kPhaseBig;
  if (big) {
    St.BigCount++;
    emit(kEvBig, kTxtBigBonus, 0);
  } else {
    St.RegCount++;
    emit(kEvReg, kTxtRegBonus, 0);
  }
  addPoint(Point{St.Games, diff(), big ? kPointBig : kPointReg, -1});
}

void Machine::bonusEnd() {
  if (St.Phase == kPhaseNormal) {
    ending = false;
    return;
  }
  closeGame();
  const bool big = St.Phase == kPhaseBig;
  bigSnap.reset();
  if (big && Set.IgnoreRegInBig) {
    // Copied before the history entry, MaxGain and the end point are written, so restoring it
    // undoes them all. The phase in the copy is still BIG.
    bigSnap = std::make_shared<const State>(cloneState(St));
    bigSnapG = St.Games;
  }
  const int64_t out = St.Out - St.BonusOut;
  // For 60 medals in and 300 out, "out" gives 300 and any other mode 240.
  const int64_t gain = Set.GainMode == "out" ? out : out - (St.In - St.BonusIn);

  Bonus b;
  b.No = static_cast<int64_t>(St.History.size()) + 1;
  b.Type = big ? "BIG" : "REG";
  b.TypeNo = big ? St.BigCount : St.RegCount;
  b.G = St.PendingG;
  b.Gain = gain;
  b.Ren = St.PendingRen;
  b.BonusG = St.BonusG;
  b.Start = St.BonusStart;
  b.End = now();
  fillBonusStats(b);
  St.History.push_back(std::move(b));

  St.MaxGain = std::max(St.MaxGain, gain);
  addPoint(Point{St.Games, diff(), big ? kPointBig : kPointReg, -1});
  St.Phase = kPhaseNormal;
  St.GamesSince = 0;
  St.HadBonus = true;
  St.LastBonusEndGames = St.Games;
  St.CTRecent.clear();
  ending = false;
  emit(kEvBonusEnd, std::string(big ? "BIG" : "REG") + kTxtBonusEnd + std::to_string(gain) + kTxtMedals, 0);
}

bool Machine::reopenBig() {
  // The kept state serves one attempt: a refusal below uses it up too.
  std::shared_ptr<const State> snap = std::move(bigSnap);
  bigSnap.reset();
  // At most one game may have been counted since the end, and the BIG's own entry must be the only
  // one added to the history.
  if (!snap || St.Phase != kPhaseNormal || St.Games - bigSnapG > 1 ||
      St.History.size() != snap->History.size() + 1) {
    return false;
  }
  // Taken before St is overwritten, then added back on top of the old state. The game played since
  // becomes a bonus game: after 10 bonus games BonusG is 11, while Games returns to its count at
  // the BIG's end.
  const int64_t dIn = St.In - snap->In;
  const int64_t dOut = St.Out - snap->Out;
  const int64_t dG = St.Games - bigSnapG;
  // Counting may have been stopped and started again in between; that stays as it is.
  const bool running = St.Running;
  const int64_t runStartedAt = St.RunStartedAt;
  St = *snap;
  St.Running = running;
  St.RunStartedAt = runStartedAt;
  St.In += dIn;
  St.Out += dOut;
  St.BonusG += dG;
  if (gameOpen) gameNormal = false;
  ending = false;
  emit(kEvInfo, kTxtJacContinues, 0);
  return true;
}

void Machine::flushRegPend() {
  if (!regPend) return;
  // Cleared before the start, which is dated to regPendAt, not to the moment of the flush.
  regPend = false;
  bonusStart(kPhaseReg, regPendAt);
}

void Machine::addBonusPoint() {
  const int64_t k = St.Phase == kPhaseReg ? kPointReg : kPointBig;
  const size_t n = St.Points.size();
  // The first point of this kind at the current game count stays as the start; the second is moved
  // to the latest difference, so a long bonus does not add a point per call.
  if (n >= 2 && St.Points[n - 1].K == k && St.Points[n - 2].K == k && St.Points[n - 1].G == St.Games &&
      St.Points[n - 2].G == St.Games) {
    St.Points[n - 1].D = diff();
    return;
  }
  addPoint(Point{St.Games, diff(), k, -1});
}

}  // namespace kvr
