// CT/AT periods: from the device's AT signal, or estimated from the nets of the recent games.
#include <algorithm>
#include <numeric>

#include "engine/machine.h"

namespace kvr {

void Machine::atStart() {
  if (St.InCT) return;
  // The open game is closed first, so the period's start counts and medal totals are read after
  // it.
  closeGame();
  St.InCT = true;
  St.CTStartG = St.Games;
  St.CTPendingG = St.GamesSince;
  St.CTStartIn = St.In;
  St.CTStartOut = St.Out;
  St.CTCount++;
  addPoint(Point{St.Games, diff(), kPointCT, -1});
  emit(kEvCT, Set.CTName + kTxtCTEntry, 0);
}

void Machine::ctUpdate(int64_t net) {
  if (atDriven()) return;
  if (!Set.CTEnable || St.Phase != kPhaseNormal) return;
  const int64_t window = std::max<int64_t>(Set.CTWindow, 1);
  auto& w = St.CTRecent;
  w.push_back(net);
  if (static_cast<int64_t>(w.size()) > window) {
    w.erase(w.begin(), w.end() - window);
  }
  // No start or end is decided until the window is full.
  if (static_cast<int64_t>(w.size()) < window) return;
  const int64_t sum = std::accumulate(w.begin(), w.end(), int64_t{0});
  if (!St.InCT && sum >= Set.CTStartNet) {
    // The period began with the first game of the window.
    St.InCT = true;
    // With 15 games played and a window of 10, the period starts at game 5.
    St.CTStartG = St.Games - window;
    St.CTPendingG = std::max<int64_t>(0, St.GamesSince - window);
    St.CTStartIn = St.In;
    // The window's net is folded into the Out baseline alone, which is enough for the gain: at the
    // start it already equals sum. A window of +30 followed by five games of -3 ends with a gain
    // of 15.
    St.CTStartOut = St.Out - sum;
    St.CTCount++;
    emit(kEvCT, Set.CTName + kTxtCTEntry, 0);
  } else if (St.InCT && sum <= Set.CTEndNet) {
    ctEnd();
  }
}

void Machine::ctEnd() {
  if (!St.InCT) return;
  St.InCT = false;
  Bonus b;
  b.No = static_cast<int64_t>(St.History.size()) + 1;
  b.Type = "CT";
  b.TypeNo = St.CTCount;
  b.G = St.CTPendingG;
  b.Gain = (St.Out - St.CTStartOut) - (St.In - St.CTStartIn);
  b.Ren = 0;
  b.BonusG = St.Games - St.CTStartG;
  b.Start = 0;
  b.End = now();
  fillBonusStats(b);
  St.History.push_back(std::move(b));
  // Emptied so that another period can be estimated only from a full window of new games.
  St.CTRecent.clear();
}

}  // namespace kvr
