/*
 * Runs one feed through an oversized batch, a second batch and an empty one, checking numbering,
 * trimming and wake-ups.
 */
#include "live/feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kvr {
namespace {

TEST(LiveFeed, QueuesEventsWithRisingSequenceKeepsTheLastFiftyAndWakesEveryClient) {
  LiveFeed feed;
  auto a = std::make_shared<wakeQ>(), b = std::make_shared<wakeQ>();
  AppMutex mu;
  AppLock lk(mu);
  feed.clients.insert(a);
  feed.clients.insert(b);

  std::vector<Event> evs;
  for (int k = 0; k < 55; k++) evs.push_back(Event{"info", "e" + std::to_string(k), 0});
  feed.queueEventsLocked(2, evs);
  std::vector<Event> more{Event{"info", "last", 0}};
  feed.queueEventsLocked(4, more);

  // 55 + 1 events get numbers 1 to 56; keeping 50 leaves 7 to 56, and 7 carries "e6" as the texts
  // count from 0.
  ASSERT_EQ(feed.evq.size(), kEvqMax);
  EXPECT_EQ(feed.evSeq, 56);
  EXPECT_EQ(feed.evq.front().Seq, 7) << "the oldest beyond fifty are dropped";
  EXPECT_EQ(feed.evq.front().Ev.Text, "e6");
  EXPECT_EQ(feed.evq.back().Seq, 56);
  EXPECT_EQ(feed.evq.back().M, 4);
  // Taking the tokens here empties both queues, so the last check needs a new wake-up.
  EXPECT_TRUE(a->take() && b->take()) << "every client woken";

  std::vector<Event> none;
  feed.queueEventsLocked(1, none);  // an announcement without events (a tick, a setting)
  EXPECT_EQ(feed.evSeq, 56);
  EXPECT_TRUE(a->take() && b->take()) << "still wakes every client";
}

}  // namespace
}  // namespace kvr
