// The counting engine of one machine: settings, persistent state, the last device sample and the
// private tracking of games, bonuses and CT/AT periods.
//
// The machine has no lock of its own: every call (lines, ticks, commands, statistics, saving) is
// made while holding the application lock. Time comes only from `now` (or from a sample's time
// stamp, which was taken from `now`), so a manual or sped-up clock drives every decision.
//
// Typical use:
//   auto m = kvr::NewMachine(1);
//   m->Start();
//   m->HandleLine("$CNT,1,100,20,0,0,0,0");  // first line: the baseline
//   m->HandleLine("$CNT,2,103,20,0,0,0,0");  // three medals in: one game opens
//   m->Tick();                               // every 250 ms
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clock.h"
#include "engine/raw.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "engine/stats.h"

namespace kvr {

// Event kinds and fixed texts.
inline constexpr const char* kEvCountdown = "countdown";
inline constexpr const char* kEvBig = "big";
inline constexpr const char* kEvReg = "reg";
inline constexpr const char* kEvBonusEnd = "bonusEnd";
inline constexpr const char* kEvCT = "ct";
inline constexpr const char* kEvInfo = "info";
inline constexpr const char* kTxtBigBonus = "BIG BONUS";
inline constexpr const char* kTxtRegBonus = "REG BONUS";
inline constexpr const char* kTxtBonusEnd = " 終了 獲得";          // "BIG 終了 獲得312枚"
inline constexpr const char* kTxtMedals = "枚";
inline constexpr const char* kTxtClassCountdownEnd = "枚払出 カウントダウン終了";  // "8枚払出 ..."
inline constexpr const char* kTxtGcdEnd = " カウントダウン終了";   // after the game countdown's name
inline constexpr const char* kTxtCTEntry = " 突入";                // after the CT/AT name
inline constexpr const char* kTxtJacContinues = "BIG 中の JAC として BIG を続けます";

// Late payout medals still count for the previous game within this many milliseconds.
inline constexpr int64_t kLatePayoutMs = 1000;
// A REG edge waits this long for a BIG edge before the REG starts.
inline constexpr int64_t kRegPendMs = 300;
// More medals than this in one sample are counted without game detection.
inline constexpr int64_t kBulkMedals = 60;
// Entries kept by ResetCarry.
inline constexpr size_t kCarryMax = 300;

struct Machine {
  int64_t ID = 0;
  Settings Set;
  State St;
  kvr::Raw Raw;

  // The open game.
  bool gameOpen = false;
  bool gameNormal = false;
  int64_t gameIn = 0;
  int64_t gameOut = 0;
  bool outSinceIn = false;
  int64_t lastInTime = 0;
  // A bonus end is pending since endingAt.
  bool ending = false;
  int64_t endingAt = 0;
  // The previous game, waiting for late payout medals.
  bool prevOpen = false;
  bool prevNormal = false;
  int64_t prevIn = 0;
  int64_t prevOut = 0;
  int64_t prevG = 0;
  int64_t lastOutAt = 0;
  // A REG start is pending since regPendAt.
  bool regPend = false;
  int64_t regPendAt = 0;
  // The state just before the last BIG end, kept so that its JAC REG can undo the end.
  std::shared_ptr<const State> bigSnap;
  int64_t bigSnapG = 0;

  int64_t Epoch = 0;  // raised at every reset
  Records* Rec = nullptr;
  rdCache rdc;
  // The settings' table made ready for estimating, and its last estimate.
  SettingCache settingCache;
  int64_t recNH = 0;
  std::array<bool, 3> PinSt{};  // raw states of device pins 3, 4, 5 from the last line
  std::vector<Event> Events;    // not yet handed to the event stream
  bool Dirty = false;
  Clock now;

  // --- settings and state (machine.cpp)
  void Reset();
  void applyCountdown();
  void clearGcd();
  void emit(std::string kind, std::string text, int64_t p);
  void addPoint(const Point& p);
  int64_t diff() const { return St.Out - St.In; }

  // --- counter lines (line.cpp)
  void HandleLine(std::string_view line);
  void ApplyRaw(const kvr::Raw& r);

  // --- games and payout classes (games.cpp)
  void onIn(int64_t t);
  void onOut(int64_t n, int64_t t);
  void bulkAdd(int64_t dIn, int64_t dOut);
  void closeGame();
  void flushPrev();
  void closeWith(bool normal, int64_t in, int64_t out, int64_t g);
  void gcdGame(int64_t c);

  // --- bonuses and chains (bonus.cpp)
  void bonusStart(std::string_view type, int64_t t);
  void bonusEnd();
  bool reopenBig();
  void flushRegPend();
  void addBonusPoint();

  // --- CT/AT periods (ct.cpp)
  void atStart();
  void ctUpdate(int64_t net);
  void ctEnd();

  // --- lifecycle (lifecycle.cpp)
  void Tick();
  void Start();
  void Stop();
  void ResetCarry(bool keepCycle, bool keepTenjo);
  void ResetKeepCycle();

  // --- statistics and records (stats.cpp)
  kvr::Stats Stats();                           // snapshot (uses and fills the RenDiff cache)
  void fillBonusStats(Bonus& b) const;          // called when a history entry is made
  std::string RecKey() const;
  int64_t RenDiff();
  std::pair<int64_t, bool> settledRenDiff() const;
  int64_t renRecord() const;
  void UpdateRecord();
  void ClearRecord();

  // True when the AT role of the last sample decides CT/AT periods.
  bool atDriven() const { return Raw.HasAT && Set.ATSignal; }
  bool inBonus() const { return St.Phase != kPhaseNormal; }
};

// A machine with default settings on the wall clock, freshly reset.
std::unique_ptr<Machine> NewMachine(int64_t id);

}  // namespace kvr
