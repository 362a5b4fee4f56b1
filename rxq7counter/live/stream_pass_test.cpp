/*
 * Checks passLocked alone against a fake source, then the hub's detached task together with a
 * client. The first test follows one record through a burst, an idle pass, a new point and an info
 * change, so its expectations build on each other. The second writes the burst and joins the
 * client before it announces a change, then waits for the task's post.
 */
#include "live/stream_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace kvr {
namespace {

// The application as a pass reads it, without an application: four machines with their change
// counters and connections, an info object, and counts of what the pass asked for.
struct FakeSource : FeedSource {
  std::array<std::unique_ptr<Machine>, kMachines> m;
  std::array<int64_t, kMachines> ver{1, 1, 1, 1};
  std::array<std::string, kMachines> status{"未接続", "未接続", "未接続", "未接続"};
  std::string err, sn;
  nlohmann::json info = {{"machineCount", 4}};
  int statsAsked = 0;

  FakeSource() {
    for (size_t i = 0; i < kMachines; i++) m[i] = NewMachine(static_cast<int64_t>(i + 1));
  }
  FeedMachine machineLocked(size_t i) override {
    return FeedMachine{*m[i], ver[i], status[i], err, sn, 0, false};
  }
  Stats statsLocked(size_t i) override {
    statsAsked++;
    return m[i]->Stats();
  }
  nlohmann::json infoLocked() override { return info; }

  void newPoint(size_t i) {
    // The counter must rise with the point, since it is what tells a pass that the machine has
    // something new.
    m[i]->St.Points.push_back(Point{static_cast<int64_t>(m[i]->St.Points.size()), 0, 0, 1});
    ver[i]++;
  }
};

// Messages number machines from 1, the source from 0: index 2 appears here as 3.
std::vector<int> machinesOf(const PassCopy& p) {
  std::vector<int> ms;
  for (const auto& d : p.data) ms.push_back(d.m);
  return ms;
}

TEST(StreamPass, SendsWhatTheRecordLacksAndMovesItOn) {
  FakeSource src;
  LiveFeed feed;
  AppMutex mu;
  AppLock lk(mu);
  std::vector<Event> before{Event{"info", "before", 0}};
  feed.queueEventsLocked(1, before);
  StreamClient st;
  // Without this the event queued above would count as new and turn up in the burst.
  st.lastSeq = feed.evSeq;  // connected now: no old events

  PassCopy burst = passLocked(feed, src, st, false);
  EXPECT_EQ(machinesOf(burst), (std::vector<int>{1, 2, 3, 4}));
  for (const auto& d : burst.data) EXPECT_TRUE(d.full);
  EXPECT_NE(burst.data[0].conn.find("未接続"), std::string::npos);
  EXPECT_EQ(burst.info, R"({"machineCount":4})");
  EXPECT_TRUE(burst.events.empty());
  EXPECT_EQ(src.statsAsked, 4);

  // exact is true here, so the empty result does not come from reusing an older text.
  EXPECT_TRUE(passLocked(feed, src, st, true).empty()) << "nothing changed";
  EXPECT_EQ(src.statsAsked, 4) << "no statistics for machines that are not sent";

  src.newPoint(2);
  std::vector<Event> evs{Event{"big", "BIG", 0}};
  feed.queueEventsLocked(3, evs);
  PassCopy next = passLocked(feed, src, st, true);
  EXPECT_EQ(machinesOf(next), (std::vector<int>{3}));
  EXPECT_FALSE(next.data[0].full);
  ASSERT_EQ(next.events.size(), 1u);
  EXPECT_EQ(next.events[0].Ev.Text, "BIG");
  EXPECT_TRUE(next.info.empty()) << "the info text did not change";
  // Four from the burst and one for machine 3.
  EXPECT_EQ(src.statsAsked, 5);

  src.info["machineCount"] = 2;
  PassCopy info = passLocked(feed, src, st, true);
  EXPECT_TRUE(info.data.empty());
  EXPECT_EQ(info.info, R"({"machineCount":2})");
}

// What a pass reads, with the feed and the lock it is read under: the hub's task holds all three
// through the source.
struct FakeApp : FakeSource {
  LiveFeed feed;
  AppMutex mu;
};

TEST(StreamPass, TheHubsTaskSendsAChangeToAClientInStep) {
  auto app = std::make_shared<FakeApp>();
  std::stop_source quit;
  auto c = std::make_shared<HubClient>();
  {
    // One lock spans the start, the burst and the join, so the task cannot close a window between
    // them.
    AppLock lk(app->mu);
    startHubLocked(app->feed, app->mu, app, quit.get_token());
    EXPECT_EQ(app->feed.clients.count(app->feed.hub->window()), 1u) << "a change arms the window";
    app->feed.hub->addLocked(c);
    (void)passLocked(app->feed, *app, c->state, false);  // the burst
    app->feed.hub->joinLocked(c);
    EXPECT_TRUE(c->inStep);
  }
  std::string got;
  auto sink = [&](const std::string& t) {
    got += t;
    return true;
  };
  ASSERT_TRUE(c->write("burst", sink));  // the stream's thread wrote its burst
  {
    AppLock lk(app->mu);
    app->newPoint(0);
    // newPoint only changes the machine and its counter; this wake-up is what arms the hub's
    // window.
    app->feed.wakeClientsLocked();
  }
  ASSERT_TRUE(c->waitPosted(quit.get_token(),
                            std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  ASSERT_TRUE(c->writePosted(sink));
  EXPECT_NE(got.find("event: data\ndata: {\"m\":1,"), std::string::npos) << got;
  // Ends the task's wait loop. Its own copy of app keeps the feed and the lock alive until then,
  // even after the test returns.
  quit.request_stop();
}

}  // namespace
}  // namespace kvr
