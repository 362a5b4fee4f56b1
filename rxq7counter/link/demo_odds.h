// What the demo simulator draws: per round a BIG, a REG or a normal game, and for a normal game
// its small win. The usual odds are fixed; at a setting of a setting table the table's rows take
// over (BIG, REG and each payout class row at that setting's 1/x per normal game), so the
// estimate of a demo day moves towards the setting it plays.
//
//   DemoOdds odds = demoOddsAt(exampleSettingTable(), 6);
//   switch (drawRound(odds, r1)) { ... case DemoRound::normal: win = drawSmallWin(odds, r2); }
#pragma once

#include <vector>

#include "engine/setting_table.h"

namespace kvr {

struct DemoWin {
  double p;    // probability per normal game
  int medals;  // its payout
};

struct DemoOdds {
  double big = 0;  // per round
  double reg = 0;  // per round, after the BIG
  std::vector<DemoWin> wins;  // drawn in this order
  // At a setting the AT's 10-medal games take only games that paid nothing, so the table's
  // payout rows keep their odds.
  bool atOnBlankOnly = false;
};

enum class DemoRound { big, reg, normal };

// The simulator's usual odds.
DemoOdds defaultDemoOdds();

// The odds at setting (1-based) of the table; the usual odds for 0, a setting the table does not
// have, or a table whose payout rows add up to certainty.
DemoOdds demoOddsAt(const SettingTable& t, int setting);

// One round from a uniform draw in [0, 1).
DemoRound drawRound(const DemoOdds& o, double r);
// The medals of a normal game from a uniform draw in [0, 1); 0 when no win is drawn.
int drawSmallWin(const DemoOdds& o, double r);

}  // namespace kvr
