// Counting on and off, the periodic tick that closes games and bonuses by time, and the resets
// that carry the old history over.
#include "engine/machine.h"

namespace kvr {

void Machine::Tick() {
  const int64_t t = now();
  if (prevOpen && t - lastOutAt >= kLatePayoutMs) {
    flushPrev();
    Dirty = true;
  }
  if (regPend && t - regPendAt >= kRegPendMs) {
    flushRegPend();
    Dirty = true;
  }
  if (ending && t - endingAt > Set.TailMs) {
    bonusEnd();
    Dirty = true;
  }
}

void Machine::Start() {
  if (St.Running) return;
  St.Running = true;
  St.RunStartedAt = now();
  if (St.StartedAt == 0) St.StartedAt = St.RunStartedAt;
  gameOpen = false;  // a game from before the start is forgotten, not classified
  Dirty = true;
}

void Machine::Stop() {
  if (!St.Running) return;
  closeGame();
  if (ending) bonusEnd();
  St.Running = false;
  Dirty = true;
}

void Machine::ResetCarry(bool keepCycle, bool keepTenjo) {
  if (!keepCycle && !keepTenjo) {
    Reset();
    return;
  }
  std::vector<CarryEnt> carry = St.CycleCarry;
  carry.reserve(carry.size() + St.History.size() + 1);
  for (const Bonus& b : St.History) carry.push_back(CarryEnt{b.Type, b.G});
  if (St.Phase == kPhaseBig) {
    carry.push_back(CarryEnt{"BIG", St.PendingG});
  } else if (St.Phase == kPhaseReg) {
    carry.push_back(CarryEnt{"REG", St.PendingG});
  } else if (St.GamesSince > 0) {
    carry.push_back(CarryEnt{"CARRY", St.GamesSince});
  }
  if (carry.size() > kCarryMax) carry.erase(carry.begin(), carry.end() - kCarryMax);
  Reset();
  St.CycleCarry = std::move(carry);
  St.CarryNoCycle = !keepCycle;
  St.CarryTenjo = keepTenjo;
}

void Machine::ResetKeepCycle() { ResetCarry(true, false); }

}  // namespace kvr
