/*
 * Checks the monitor's length limit, its entry layout and sent mark, and how seldom the shown line
 * time advances. The tests take a lock of their own because the functions they call are declared
 * to require one.
 */
#include "link/conn.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(Monitor, KeepsTheLast200LinesWithTheirTimeStamps) {
  // Two machines' records, as the slots hold them, under the lock that guards them.
  AppMutex mu;
  AppLock lk(mu);
  Conn conns[2];
  for (int k = 0; k < 201; k++) pushMonitor(conns[1], "line " + std::to_string(k));
  const auto& mon = conns[1].monitor;
  ASSERT_EQ(mon.size(), 200u);
  EXPECT_EQ(mon.front().substr(13), "line 1");
  EXPECT_EQ(mon.back().substr(13), "line 200");
  EXPECT_EQ(mon.back()[12], ' ');
  EXPECT_TRUE(conns[0].monitor.empty());
}

TEST(Monitor, SentBytesCarryTheMarkAndReceivedLinesNone) {
  AppMutex mu;
  AppLock lk(mu);
  Conn c;
  pushMonitor(c, "$CNT,1");
  pushMonitorSent(c, "V");
  EXPECT_EQ(c.monitor.at(0).substr(13), "$CNT,1");
  EXPECT_EQ(c.monitor.at(1).substr(13), std::string(kMonitorSentMark) + "V");
  EXPECT_FALSE(isSentEntry(c.monitor.at(0)));
  EXPECT_TRUE(isSentEntry(c.monitor.at(1)));
}

TEST(LastLine, PagesSeeItMoveOnlyEveryFewSecondsWhileLinesKeepComing) {
  AppMutex mu;
  AppLock lk(mu);
  Conn c;
  struct Step {
    int64_t ms;
    bool wakes;
    int64_t shown;
  };
  // The steps run in order on one record, so each result depends on the shown time the step before
  // left: 5999 is 4999 after 1000 and stays quiet, 6000 moves it.
  const Step steps[] = {
      {1000, true, 1000},                       // the first line
      {1300, false, 1000},                      // soon after: the pages keep the older time
      {1000 + kLineShownStepMs - 1, false, 1000},
      {1000 + kLineShownStepMs, true, 1000 + kLineShownStepMs},
      {90000, true, 90000},                     // after a silence
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.ms);
    EXPECT_EQ(noteLineReceived(c, s.ms), s.wakes);
    EXPECT_EQ(c.lastLineMs, s.ms);
    EXPECT_EQ(c.shownLineMs, s.shown);
    nlohmann::ordered_json j = c;
    EXPECT_EQ(j["lastLine"], s.shown);
  }
}

}  // namespace
}  // namespace kvr
