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

}  // namespace
}  // namespace kvr
