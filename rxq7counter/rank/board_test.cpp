#include "rank/board.h"

#include <gtest/gtest.h>

#include <thread>

namespace kvr {
namespace {

using namespace std::chrono_literals;
using Clock = BoardCache::Clock;

struct Board {
  Clock::time_point now{std::chrono::hours(7)};
  BoardCache cache{[this] { return now; }};
  int fetches = 0;
  Result<std::string> next{"{\"items\":[]}", ""};
  BoardCache::Entry get(const std::string& key) {
    return cache.get(key, [&] {
      fetches++;
      return next;
    });
  }
};

TEST(BoardCache, OneFetchPerKeyAMinuteAndOldDataWhenTheServerFails) {
  Board b;
  auto e = b.get("k");
  EXPECT_EQ(e.data, "{\"items\":[]}");
  b.next.value = "{\"items\":[1]}";
  b.now += 59s;
  EXPECT_EQ(b.get("k").data, "{\"items\":[]}");  // still fresh
  EXPECT_EQ(b.fetches, 1);
  b.now += 1s;
  EXPECT_EQ(b.get("k").data, "{\"items\":[1]}");
  EXPECT_EQ(b.fetches, 2);

  // The server fails: the old data, fresh for another minute.
  b.next = Result<std::string>::fail("ランキングサーバーに接続できません");
  b.now += 5min;
  e = b.get("k");
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(e.data, "{\"items\":[1]}");
  b.now += 30s;
  b.get("k");
  EXPECT_EQ(b.fetches, 3);

  // Without old data the error is the answer, and it is kept for the minute too.
  e = b.get("other");
  EXPECT_EQ(e.err, "ランキングサーバーに接続できません");
  EXPECT_EQ(b.get("other").err, "ランキングサーバーに接続できません");
  EXPECT_EQ(b.fetches, 4);
  // An error entry is not old data.
  b.now += 61s;
  EXPECT_EQ(b.get("other").err, "ランキングサーバーに接続できません");
}

TEST(BoardCache, EmptiedPastFiftyAndByClear) {
  Board b;
  for (int k = 0; k <= 50; k++) b.get("k" + std::to_string(k));
  EXPECT_EQ(b.cache.size(), 51u);
  b.get("one more");
  EXPECT_EQ(b.cache.size(), 1u);

  b.cache.clear();
  EXPECT_EQ(b.cache.size(), 0u);
  int before = b.fetches;
  b.get("k0");
  EXPECT_EQ(b.fetches, before + 1);

  // A fetch that began before clear() answers its caller but leaves nothing behind, not even as
  // old data for a failure afterwards.
  b.now += 2min;
  b.cache.get("k0", [&] {
    b.cache.clear();
    return Result<std::string>{"{\"old login\":true}", ""};
  });
  EXPECT_EQ(b.cache.size(), 0u);
  b.next = Result<std::string>::fail("x");
  EXPECT_EQ(b.get("k0").err, "x");
}

TEST(BoardCache, ConcurrentRequestsForOneKeyShareOneFetch) {
  BoardCache cache;
  std::atomic<int> fetches{0};
  std::vector<std::thread> ts;
  std::vector<std::string> got(8);
  for (int k = 0; k < 8; k++) {
    ts.emplace_back([&, k] {
      got[k] = cache.get("k", [&] {
        fetches++;
        std::this_thread::sleep_for(50ms);
        return Result<std::string>{"{}", ""};
      }).data;
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(fetches.load(), 1);
  for (const auto& g : got) EXPECT_EQ(g, "{}");
}

}  // namespace
}  // namespace kvr
