#include "live/stream_pump.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace kvr {
namespace {

using namespace std::chrono_literals;
using TP = StreamIo::TimePoint;

// A stream against a manual clock. Wake-ups are scheduled at times; passes give "P<n>".
struct Fake {
  TP t{};
  std::deque<TP> wakes;  // times at which a token arrives, ascending
  std::vector<std::string> log;
  int passes = 0;
  bool emptyPasses = false;
  bool gone = false;
  int failWriteAt = -1;  // index of the write that fails
  int writes = 0;

  StreamIo io() {
    StreamIo io;
    io.now = [this] { return t; };
    io.pass = [this] {
      passes++;
      return emptyPasses ? std::string() : "P" + std::to_string(passes);
    };
    io.write = [this](const std::string& s) {
      if (writes++ == failWriteAt) return false;
      log.push_back(s);
      return true;
    };
    io.alive = [this] { return !gone; };
    io.wait = [this](TP deadline) {
      if (!wakes.empty() && wakes.front() <= deadline) {
        t = std::max(t, wakes.front());
        wakes.pop_front();
        return true;
      }
      t = deadline;
      return false;
    };
    return io;
  }
};

TEST(StreamPump, BurstFirstThenAPassAtEachWakeUp) {
  Fake f;
  f.wakes = {TP{} + 100ms, TP{} + 110ms};  // two wake-ups 10 ms apart
  StreamPump p(f.io());
  ASSERT_TRUE(p.step());
  EXPECT_EQ(f.log, (std::vector<std::string>{"P1"}));
  ASSERT_TRUE(p.step());
  EXPECT_EQ(f.log, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(f.t, TP{} + 100ms);
  ASSERT_TRUE(p.step());
  EXPECT_EQ(f.log, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(f.t, TP{} + 110ms);
}

TEST(StreamPump, PingsEvery15SecondsWhenIdle) {
  Fake f;
  f.emptyPasses = true;
  StreamPump p(f.io());
  ASSERT_TRUE(p.step());
  ASSERT_TRUE(p.step());
  EXPECT_EQ(f.log, (std::vector<std::string>{": ping\n\n"}));
  EXPECT_EQ(f.t, TP{} + 15s);
  ASSERT_TRUE(p.step());
  EXPECT_EQ(f.t, TP{} + 30s);
  EXPECT_EQ(f.passes, 3);  // the burst and one pass after each ping
}

TEST(StreamPump, EndsWhenTheClientGoesAway) {
  Fake f;
  StreamPump p(f.io());
  ASSERT_TRUE(p.step());
  f.gone = true;
  EXPECT_FALSE(p.step());
  EXPECT_EQ(f.t, TP{} + 1s);  // seen at the next look, well before the ping
}

TEST(StreamPump, EndsWhenAWriteFails) {
  for (int failAt : {0, 1}) {
    SCOPED_TRACE(failAt);
    Fake f;
    f.failWriteAt = failAt;
    f.wakes = {TP{} + 5ms};
    StreamPump p(f.io());
    bool first = p.step();
    bool second = first && p.step();
    EXPECT_EQ(first, failAt != 0);
    EXPECT_FALSE(second);
  }
}

}  // namespace
}  // namespace kvr
