// The ranking-board cache: the server's answers to GET /api/v1/ranking, per base URL and encoded
// query, fresh for 60 s, so any number of overlay widgets showing one board cost the server one
// request a minute.
//
//   BoardCache::Entry e = a.rankCaches.board.get(base + "\n" + query, [&] { ...fetch... });
//   if (!e.err.empty()) return httpErr(res, e.err);
//   writeJSONText(res, e.data);
//
// One fetch per key at a time: a request that finds its key being fetched waits for that fetch
// (the fetch ends by the exchange's own time limit). A failed fetch after a successful one serves
// the old data, fresh for another 60 s. Storing into a cache of more than 50 entries empties it
// first. clear() forgets everything, including what fetches still running would store (the
// login or the server changed). Own mutex; never taken while the application lock is held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/mutex.h"
#include "base/result.h"
#include "rank/models.h"

namespace kvr {

inline constexpr std::chrono::seconds kBoardFresh{60};
inline constexpr size_t kBoardMax = 50;

class BoardCache {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    Clock::time_point at{};
    std::string data;  // the answer as encoded JSON text; "" with err
    std::string err;   // "" when the fetch succeeded or old data is served
  };
  using Fetch = std::function<Result<std::string>()>;

  explicit BoardCache(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // The entry for key: a fresh one as it is, else a new one from fetch().
  Entry get(const std::string& key, const Fetch& fetch);
  void clear();
  size_t size();

 private:
  std::function<Clock::time_point()> now_;
  Mutex mu_;  // never held across a fetch
  std::condition_variable_any cv_;  // a fetch ended
  std::map<std::string, Entry> map_ GUARDED_BY(mu_);
  std::set<std::string> fetching_ GUARDED_BY(mu_);
  uint64_t gen_ GUARDED_BY(mu_) = 0;  // raised by clear(): a fetch begun before it stores nothing
};

// The ranking client's process state beside the application lock: each cache has its own mutex.
struct RankCaches {
  ModelCache models;
  BoardCache board;
};

}  // namespace kvr
