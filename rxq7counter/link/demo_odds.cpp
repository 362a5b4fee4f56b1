#include "link/demo_odds.h"

#include <string>

namespace kvr {

DemoOdds defaultDemoOdds() {
  DemoOdds o;
  o.big = 1.0 / 230;
  o.reg = 1.0 / 420;
  o.wins = {{1 / 36.9, 2}, {1 / 13.4, 4}, {1 / 11.9, 6}, {1.0 / 80, 12}, {1 / 7.2, 3}};
  return o;
}

DemoOdds demoOddsAt(const SettingTable& t, int setting) {
  DemoOdds o = defaultDemoOdds();
  if (setting < 1 || static_cast<size_t>(setting) > t.Names.size()) return o;
  const size_t s = static_cast<size_t>(setting - 1);
  // A round is a bonus or a normal game; for the table's odds to hold per normal game, a round's
  // bonus odds are p / (1 + pBig + pReg).
  double big = o.big / (1 - o.big - o.reg), reg = o.reg / (1 - o.big - o.reg);
  for (const auto& row : t.Rows) {
    const double p = 1 / row.X[s];
    if (row.What == "big") {
      big = p;
    } else if (row.What == "reg") {
      reg = p;
    } else {
      const int medals = std::stoi(row.What.substr(6));  // "class:K", checked by the table's rules
      bool found = false;
      for (auto& w : o.wins) {
        if (w.medals == medals) {
          w.p = p;
          found = true;
        }
      }
      if (!found) o.wins.push_back({p, medals});
    }
  }
  double sum = 0;
  for (const auto& w : o.wins) sum += w.p;
  if (sum >= 1) return defaultDemoOdds();
  o.big = big / (1 + big + reg);
  o.reg = reg / (1 + big + reg);
  o.atOnBlankOnly = true;
  return o;
}

DemoRound drawRound(const DemoOdds& o, double r) {
  if (r < o.big) return DemoRound::big;
  if (r < o.big + o.reg) return DemoRound::reg;
  return DemoRound::normal;
}

int drawSmallWin(const DemoOdds& o, double r) {
  double below = 0;
  for (const auto& w : o.wins) {
    below += w.p;
    if (r < below) return w.medals;
  }
  return 0;
}

}  // namespace kvr
