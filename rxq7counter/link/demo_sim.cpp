/*
 * Plays simulated rounds and emits a counter line at each medal and signal change. Run() draws a
 * round, and the bonus and game methods break it down into bets, payouts and waits; a wait that
 * returns false passes up through them and ends the run. Reporting takes emu_ first and cmu_
 * inside it, so lines are numbered and emitted in the same order.
 */
#include "link/demo_sim.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/stop_sleep.h"
#include "base/timetext.h"

namespace kvr {

namespace {

// Simulated milliseconds.
constexpr double kBetMs = 45;
constexpr double kPayMs = 55;
constexpr double kBeforePayMs = 1800;
constexpr double kAfterGameMs = 2200;

constexpr double kAtStartP = 1.0 / 700;
constexpr double kAtBonusP = 0.55;
constexpr double kBigWinP = 0.75;
constexpr double kJacWinP = 0.92;

double steadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool sleepFor(double realMs, std::stop_token st) {
  auto d = std::chrono::duration<double, std::milli>(realMs);
  return sleepUnlessStopped(st, std::chrono::duration_cast<std::chrono::nanoseconds>(d));
}

}  // namespace

std::shared_ptr<Sim> Sim::NewSim(Emit emit, double speed) {
  return NewSim(std::move(emit), speed, Env{});
}

std::shared_ptr<Sim> Sim::NewSim(Emit emit, double speed, Env env) {
  if (!env.wallMs) env.wallMs = wallClockMs;
  if (!env.elapsedMs) env.elapsedMs = steadyMs;
  if (!env.sleep) env.sleep = sleepFor;
  if (env.seed == 0) {
    env.seed = static_cast<uint64_t>(
        std::chrono::system_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
  }
  return std::shared_ptr<Sim>(new Sim(std::move(emit), speed, std::move(env)));
}

Sim::Sim(Emit emit, double speed, Env env)
    : speed_(speed > 0 ? speed : 1.0), emit_(std::move(emit)), env_(std::move(env)) {
  vstart_ = env_.wallMs();
  rstart_ = env_.elapsedMs();
  rng_.seed(env_.seed);
}

int64_t Sim::Now() const {
  // At speed 2.5, 100 real milliseconds after the start give a simulated time 250 past it.
  return vstart_ + std::llround((env_.elapsedMs() - rstart_) * speed_);
}

Clock Sim::clock() {
  return [self = shared_from_this()] { return self->Now(); };
}

void Sim::Stop() { stop_.request_stop(); }

void Sim::ClearCounters() {
  MutexLock lk(cmu_);
  c_.in = c_.out = c_.reg = c_.big = 0;
}

Sim::Counters Sim::counters() const {
  MutexLock lk(cmu_);
  return c_;
}

double Sim::draw() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

int Sim::drawInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

bool Sim::wait(double simMs) {
  if (stop_.stop_requested()) return false;
  return env_.sleep(simMs / speed_, stop_.get_token());
}

void Sim::ClearAndReport(const std::function<void()>& before) {
  // The turn is held from before() through the emit, so a report from Run waits until the zeros
  // are out.
  MutexLock order(emu_);
  if (stop_.stop_requested()) return;
  if (before) before();
  // The clear and the report's counters are taken together, so Run's updates meanwhile are
  // part of what is cleared and the report shows zeros.
  reportInTurn(true);
}

void Sim::report() {
  MutexLock order(emu_);
  reportInTurn(false);
}

void Sim::reportInTurn(bool clear) {
  if (stop_.stop_requested()) return;
  char line[128];
  {
    // This lock ends before emit_ runs: the emitter may wait for the application lock while that
    // lock's holder waits for cmu_ in ClearCounters().
    MutexLock lk(cmu_);
    if (clear) c_.in = c_.out = c_.reg = c_.big = 0;
    std::snprintf(line, sizeof line, "$CNT,%d,%u,%u,%u,%u,%d,%d,1,%u,%d", c_.seq, c_.in, c_.out,
                  c_.reg, c_.big, c_.regSt ? 1 : 0, c_.bigSt ? 1 : 0, c_.at, c_.atSt ? 1 : 0);
    c_.seq = (c_.seq + 1) % 65536;
  }
  if (emit_) emit_(line, Now());
}

bool Sim::bet(int n) {
  for (int k = 0; k < n; k++) {
    {
      MutexLock lk(cmu_);
      c_.in++;
    }
    report();
    if (!wait(kBetMs)) return false;
  }
  return true;
}

bool Sim::pay(int n) {
  for (int k = 0; k < n; k++) {
    {
      MutexLock lk(cmu_);
      c_.out++;
    }
    report();
    if (!wait(kPayMs)) return false;
  }
  return true;
}

// A 3-medal game paying 15 lasts 135 + 1800 + 825 + 2200 = 4960 simulated milliseconds.
bool Sim::game(int n, int payout) {
  if (!bet(n)) return false;
  if (!wait(kBeforePayMs)) return false;
  if (payout > 0 && !pay(payout)) return false;
  return wait(kAfterGameMs);
}

int Sim::smallWin() { return drawSmallWin(env_.odds, draw()); }

bool Sim::jac() {
  {
    MutexLock lk(cmu_);
    // Only the signal is raised here; the REG count is left to Run(), so the rounds inside a BIG
    // add none.
    c_.regSt = true;
  }
  report();
  int games = 0, wins = 0;
  while (games < 12 && wins < 8) {
    int p = draw() < kJacWinP ? 15 : 0;
    if (!game(1, p)) return false;
    games++;
    if (p > 0) wins++;
  }
  {
    MutexLock lk(cmu_);
    c_.regSt = false;
  }
  report();
  return true;
}

bool Sim::bigBonus() {
  {
    MutexLock lk(cmu_);
    c_.big++;
    c_.bigSt = true;
  }
  report();
  if (!game(3, 15)) return false;
  for (int round = 0; round < 3; round++) {
    for (int played = 0;; played++) {
      // The bound, 4 to 11, is drawn anew before each game, so a stretch has at least 4 games and
      // at most 11: it ends after 4 with chance 1/8, and at 5, if reached, with 2/8.
      int bound = 4 + drawInt(0, 7);
      if (played >= bound) break;
      if (!game(3, draw() < kBigWinP ? 15 : 0)) return false;
    }
    if (!jac()) return false;
  }
  {
    MutexLock lk(cmu_);
    c_.bigSt = false;
  }
  report();
  return true;
}

bool Sim::normalGame() {
  int atLeft;
  {
    MutexLock lk(cmu_);
    atLeft = c_.atLeft;
  }
  if (atLeft == 0 && draw() < kAtStartP) {
    int len = 20 + drawInt(0, 39);
    {
      MutexLock lk(cmu_);
      c_.at++;
      c_.atSt = true;
      // The length is 20 to 59 games, and the game now starting is already the first of them.
      c_.atLeft = atLeft = len;
    }
    report();
  }
  int w = smallWin();
  if (atLeft > 0) {
    double d = draw();
    {
      MutexLock lk(cmu_);
      c_.atLeft = --atLeft;
    }
    // Without atOnBlankOnly the 10 replaces whatever was drawn, even a 12.
    if (d < kAtBonusP && (!env_.odds.atOnBlankOnly || w == 0)) w = 10;
  }
  if (!game(3, w)) return false;
  bool atEnds;
  {
    MutexLock lk(cmu_);
    // The signal falls only after the last AT game has been played, so that game's own lines still
    // carry it.
    atEnds = c_.atSt && c_.atLeft == 0;
    if (atEnds) c_.atSt = false;
  }
  if (atEnds) report();
  return true;
}

void Sim::Run(std::stop_token st) {
  // Waits listen to stop_ alone, so the caller's token has to be passed on to it to interrupt one.
  std::stop_callback relay(st, [this] { stop_.request_stop(); });
  report();
  while (!stop_.stop_requested()) {
    const DemoRound round = drawRound(env_.odds, draw());
    bool ok;
    if (round == DemoRound::big) {
      ok = bigBonus();
    } else if (round == DemoRound::reg) {
      {
        MutexLock lk(cmu_);
        // The count gets no report of its own; the first line from jac() shows it together with
        // the signal.
        c_.reg++;
      }
      ok = jac();
    } else {
      ok = normalGame();
    }
    if (!ok) return;
  }
}

}  // namespace kvr
