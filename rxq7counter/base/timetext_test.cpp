#include "base/timetext.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(TimeText, EveryFormat) {
  // Pin the zone so the expected texts are exact; restore it afterwards.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  int64_t ms = 1792362605123;  // 2026-10-18 22:30:05.123 UTC
  const std::pair<TimeFmt, const char*> cases[] = {
      {TimeFmt::DateTime, "2026-10-18 22:30:05"}, {TimeFmt::DateTimeMin, "2026-10-18 22:30"},
      {TimeFmt::ClockMs, "22:30:05.123"},         {TimeFmt::Clock, "22:30:05"},
      {TimeFmt::ClockMin, "22:30"},               {TimeFmt::Stamp, "20261018_2230"},
      {TimeFmt::StampSec, "20261018_223005"},     {TimeFmt::Hms6, "223005"},
      {TimeFmt::LogPrefix, "2026/10/18 22:30:05"},
  };
  for (const auto& [fmt, want] : cases) EXPECT_EQ(localTimeText(ms, fmt), want);
  // Before the epoch the milliseconds still count forward within the second.
  EXPECT_EQ(localTimeText(-1, TimeFmt::ClockMs), "23:59:59.999");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace kvr
