/*
 * Splits an epoch instant into whole seconds and a remainder of 0 to 999 ms, turns the seconds
 * into calendar fields in the process's time zone, and prints them with the strftime pattern the
 * format selects. Only ClockMs shows the remainder.
 */
#include "base/timetext.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kvr {

std::string localTimeText(int64_t epochMs, TimeFmt fmt) {
  int64_t secs = epochMs / 1000;
  int64_t ms = epochMs % 1000;
  // Division truncates toward zero, so -1 gives 0 s and -1 ms; borrowing a second makes that -1 s
  // and 999 ms.
  if (ms < 0) {
    ms += 1000;
    secs -= 1;
  }
  time_t t = static_cast<time_t>(secs);
  struct tm tm {};
  localtime_r(&t, &tm);
  const char* pattern = "%Y-%m-%d %H:%M:%S";
  switch (fmt) {
    case TimeFmt::DateTime: pattern = "%Y-%m-%d %H:%M:%S"; break;
    case TimeFmt::DateTimeMin: pattern = "%Y-%m-%d %H:%M"; break;
    case TimeFmt::ClockMs: pattern = "%H:%M:%S"; break;
    case TimeFmt::Clock: pattern = "%H:%M:%S"; break;
    case TimeFmt::ClockMin: pattern = "%H:%M"; break;
    case TimeFmt::Stamp: pattern = "%Y%m%d_%H%M"; break;
    case TimeFmt::StampSec: pattern = "%Y%m%d_%H%M%S"; break;
    case TimeFmt::Hms6: pattern = "%H%M%S"; break;
    case TimeFmt::LogPrefix: pattern = "%Y/%m/%d %H:%M:%S"; break;
  }
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  std::string out(buf, n);
  if (fmt == TimeFmt::ClockMs) {
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(ms));
    out += frac;
  }
  return out;
}

int64_t wallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kvr
