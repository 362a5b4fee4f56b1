// Re-counting a recorded stretch of device lines through the real engine on a virtual clock.
//
// Input, one entry per line: "<ms> <text>", ms a virtual time in milliseconds (non-decreasing),
// text a device line as received or a command:
//   !start  !stop  !reset  !resetCarry <keepCycle 0|1> <keepTenjo 0|1>  !countdownReset  !baseline
//   !settings <JSON object>   (decoded onto the current settings and normalised)
// Blank lines and lines starting with '#' are ignored. The machine is ticked every 250 ms of
// virtual time counted from the first entry's time, as the application ticks it: before an entry
// at time t every tick due at or before t runs, then the entry is applied at t; after the last
// entry ticks go on for settleMs. After every entry, and after every tick that changed the
// machine, the record is updated and the new events are collected, as the change notification
// does.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/slot.h"
#include "engine/machine.h"

namespace kvr::replay {

// Virtual times and the settle span are limited to this many milliseconds (about 31,000 years),
// so tick arithmetic can never overflow.
inline constexpr int64_t kMaxMs = 1'000'000'000'000'000;
inline constexpr int64_t kTickMs = 250;
inline constexpr int64_t kDefaultSettleMs = 3000;

// The machine is a slot of its own, as in the core (every line, tick and command through the same
// door), announcing to the replayer instead of to event streams: the replayer collects the events.
class Replayer : ChangeSink {
 public:
  explicit Replayer(const Settings& initial, int64_t settleMs = kDefaultSettleMs);
  Replayer(const Replayer&) = delete;  // the slot points at book_ and at this
  Replayer& operator=(const Replayer&) = delete;

  // Settings keys (a JSON object) that win over the input's own "!settings" entries: applied now
  // and after each of them. "" or the decoding error (nothing changed then).
  [[nodiscard]] std::string overrideSettings(std::string_view json);

  // Applies one input line. Returns "" or the reason it was skipped.
  [[nodiscard]] std::string feed(std::string_view line);
  // Runs the settle ticks after the last entry (once).
  void settle();
  // settle(), then the result object {"settings", "state", "stats", "events"}.
  nlohmann::ordered_json finish();

  const Slot& slot() const { return slot_; }
  Slot& slot() { return slot_; }
  const Records& records() const { return book_.rec; }
  int64_t clockMs() const { return clock_; }
  // Whether the machine was counting at any point, and how many device lines came while not.
  bool everRan() const { return everRan_; }
  int64_t linesWhileStopped() const { return linesWhileStopped_; }

 private:
  void advanceTo(int64_t t) REQUIRES(appLock);  // runs every tick due at or before t
  // The earliest time a pending timer of the machine can fire.
  int64_t nextDue() const REQUIRES(appLock);
  void settleLocked() REQUIRES(appLock);
  void machineChanged(int number, std::vector<Event>& events) override;
  // Checks a command entry; on success apply carries it out.
  [[nodiscard]] std::string command(std::string_view text, std::function<void(Slot&)>& apply)
      REQUIRES(appLock);

  // The slot is used as the core uses its slots, under a lock (only this tool's task takes it).
  AppMutex mu_;
  RecordBook book_;
  Slot slot_;
  int64_t settleMs_;
  int64_t clock_ = 0;
  bool started_ = false;  // the first entry has been seen
  bool settled_ = false;
  int64_t lastT_ = 0;
  int64_t nextTick_ = 0;
  bool everRan_ = false;
  int64_t linesWhileStopped_ = 0;
  std::string override_;  // settings keys that win over the input's
  nlohmann::ordered_json events_ = nlohmann::ordered_json::array();
};

// Said on the error stream when device lines came but the machine never counted.
inline constexpr const char* kNeverRan =
    "kvr-replay: warning: no line was counted because the machine never ran (a machine starts "
    "stopped: put \"<ms> !start\" before the lines, as a recorded file does)\n";

// The whole tool on streams: reads every entry from in, reports skipped entries on err as
// "line N: reason", writes the result object and a line break on out. Returns false when the
// input could not be read.
// `overrideJson` (may be empty) as Replayer::overrideSettings.
bool run(std::istream& in, const Settings& initial, int64_t settleMs, std::ostream& out,
         std::ostream& err, std::string_view overrideJson = "");

}  // namespace kvr::replay
