// The demo simulator: plays a plausible stretch of pachislot play and produces the same "$CNT,"
// lines as a counter board, one line per medal, on a clock that may run faster than real time.
//
// Wiring (the demo branch of the link supervisor):
//
//   auto sim = Sim::NewSim([app, i, weak](const std::string& line, int64_t) {
//     AppLock lk(app->mu);
//     if (conn is no longer running this sim) return;    // a stopped demo drops late lines
//     pushMonitor(i, line); machine.HandleLine(line); changedLocked(i);
//   }, cfg.demoSpeed);
//   machine.now = sim->clock();                           // the machine counts in simulated time
//   std::jthread([sim](std::stop_token st) { sim->Run(st); }).detach();   // or keep the jthread
//   ... on stop: sim->Stop();  machine.now = wall clock;
//
// The emitter is called from Run's task (and from the task that reports after a counter clear)
// holding only the simulator's turn to report (never its counters' lock), so it may take the
// application lock, though it must not report itself. It is never called by two tasks at once,
// and lines reach it in sequence order.
//
// Counter clear (the device's "R" in demo mode): from a task of its own, not under the
// application lock, ClearAndReport(before) calls before() (which may take the application lock,
// e.g. to show "$CLR" in the monitor), then zeroes the counters between two of Run's counter
// updates and emits a report of the zeros — no line of Run's comes in between.
// ClearCounters() alone may be called with the application lock held (it takes only the
// simulator's own small lock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stop_token>
#include <string>

#include "base/mutex.h"
#include "engine/clock.h"
#include "link/demo_odds.h"

namespace kvr {

class Sim : public std::enable_shared_from_this<Sim> {
 public:
  // Receives every line with the simulated time it was produced at.
  using Emit = std::function<void(const std::string& line, int64_t simMs)>;

  // What the simulator needs from the outside world; tests replace both to run without sleeping.
  struct Env {
    std::function<int64_t()> wallMs;         // epoch milliseconds: the simulated start time
    std::function<double()> elapsedMs;       // monotonic real milliseconds since some origin
    // Sleeps realMs real milliseconds; false as soon as the stop token is triggered.
    std::function<bool(double realMs, std::stop_token)> sleep;
    uint64_t seed = 0;                        // 0: seeded from the clock in nanoseconds
    DemoOdds odds = defaultDemoOdds();        // what the rounds draw (demoOddsAt for a setting)
  };

  // A speed of 0 or below becomes 1.0.
  static std::shared_ptr<Sim> NewSim(Emit emit, double speed);
  static std::shared_ptr<Sim> NewSim(Emit emit, double speed, Env env);

  // The simulated time: start time + real time elapsed since the start × speed.
  int64_t Now() const;
  // Now() as an engine clock; keeps the simulator alive while the machine holds it.
  Clock clock();

  // The main loop: a baseline report, then games until stopped (by the token or by Stop()).
  void Run(std::stop_token st);
  // Ends Run (during a wait it returns without a further line) and silences Report().
  void Stop();
  bool stopped() const { return stop_.stop_requested(); }

  // Zeroes medals in, medals out, REG and BIG counts (the demo counter clear).
  void ClearCounters();
  // Emits one counter report of the current counters; nothing once stopped.
  void Report() { report(); }
  // Calls before(), zeroes the four counters and reports the zeros, with no other line between.
  void ClearAndReport(const std::function<void()>& before);

  double speed() const { return speed_; }
  const DemoOdds& odds() const { return env_.odds; }

  // Counter snapshot, for tests.
  struct Counters {
    uint32_t in = 0, out = 0, reg = 0, big = 0, at = 0;
    bool regSt = false, bigSt = false, atSt = false;
    int atLeft = 0;
    int seq = 0;
  };
  Counters counters() const;

 private:
  Sim(Emit emit, double speed, Env env);

  bool wait(double simMs);
  void report() EXCLUDES(emu_);
  void reportInTurn(bool clear) REQUIRES(emu_);  // clear: zero the four counters first
  bool bet(int n);
  bool pay(int n);
  bool game(int n, int payout);
  int smallWin();
  bool jac();
  bool bigBonus();
  bool normalGame();
  double draw();
  int drawInt(int lo, int hi);  // uniform in [lo, hi]

  const double speed_;
  std::stop_source stop_;
  Emit emit_ GUARDED_BY(emu_);  // called only in turn: one report at a time, in sequence order
  Env env_;
  int64_t vstart_ = 0;
  double rstart_ = 0;

  mutable Mutex cmu_;  // Run's updates, the counter clear and the reports' snapshots
  Counters c_ GUARDED_BY(cmu_);
  Mutex emu_;             // the turn to report: taken before cmu_, held while emit_ runs
  std::mt19937_64 rng_;   // only Run's task draws
};

}  // namespace kvr
