#include "base/stop_sleep.h"

#include <gtest/gtest.h>

#include <thread>

namespace kvr {
namespace {

using namespace std::chrono_literals;

TEST(StopSleep, ASleepThatRunsOutSaysSo) {
  std::stop_source never;
  EXPECT_TRUE(sleepUnlessStopped(never.get_token(), 0ns));
  EXPECT_TRUE(sleepUnlessStopped(never.get_token(), 1ms));
  EXPECT_TRUE(sleepUnlessStopped(std::stop_token{}, 1ms));  // a token nobody can stop
}

TEST(StopSleep, AStopEndsTheSleep) {
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(sleepUnlessStopped(stopped.get_token(), 24h));
  // A stop from another task ends a sleep under way (the test would not end otherwise).
  std::stop_source later;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(5ms);
    later.request_stop();
  });
  EXPECT_FALSE(sleepUnlessStopped(later.get_token(), 24h));
}

}  // namespace
}  // namespace kvr
