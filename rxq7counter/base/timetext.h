// Times as people read them (local time) and the wall clock in epoch milliseconds.
#pragma once

#include <cstdint>
#include <string>

namespace kvr {

enum class TimeFmt {
  DateTime,     // 2026-10-18 22:30:05
  DateTimeMin,  // 2026-10-18 22:30
  ClockMs,      // 22:30:05.123
  Clock,        // 22:30:05
  ClockMin,     // 22:30
  Stamp,        // 20261018_2230
  StampSec,     // 20261018_223005
  Hms6,         // 223005
  LogPrefix,    // 2026/10/18 22:30:05
};

// The local-time text of an epoch-milliseconds instant.
std::string localTimeText(int64_t epochMs, TimeFmt fmt);

// The wall clock in epoch milliseconds. Only the application and the process log read it; the
// counting engine gets its clock injected.
int64_t wallClockMs();

}  // namespace kvr
