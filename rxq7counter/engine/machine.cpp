/*
 * Creates a machine with default settings and returns it to a fresh state, and holds the small
 * helpers for countdowns, events and graph points.
 */
#include "engine/machine.h"

#include "base/timetext.h"

namespace kvr {

std::unique_ptr<Machine> NewMachine(int64_t id) {
  auto m = std::make_unique<Machine>();
  m->ID = id;
  m->Set = DefaultSettings();
  // Reset reads the clock for StartedAt, so now has to be set first.
  m->now = [] { return wallClockMs(); };
  m->Reset();
  return m;
}

void Machine::Reset() {
  // St is replaced whole below; only the running flag is carried over.
  const bool running = St.Running;
  St = State{};
  St.Points.push_back(Point{0, 0, kPointNormal, -1});
  St.Running = running;
  St.StartedAt = now();
  if (running) St.RunStartedAt = St.StartedAt;
  applyCountdown();
  gameOpen = false;
  ending = false;
  regPend = false;
  prevOpen = false;
  bigSnap.reset();
  Epoch++;
  Dirty = true;
}

void Machine::applyCountdown() { St.CountdownLeft = Set.Countdown; }

void Machine::clearGcd() {
  St.GcdLeft = 0;
  St.GcdLampLeft = 0;
}

void Machine::emit(std::string kind, std::string text, int64_t p) {
  Events.push_back(Event{std::move(kind), std::move(text), p});
}

void Machine::addPoint(const Point& p) { St.Points.push_back(p); }

}  // namespace kvr
