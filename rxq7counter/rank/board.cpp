#include "rank/board.h"

namespace kvr {

namespace {
// Longer than any exchange (15 s): a waiter never waits for a fetch that cannot end.
constexpr std::chrono::seconds kFetchWait{30};
}  // namespace

BoardCache::Entry BoardCache::get(const std::string& key, const Fetch& fetch) {
  MutexLock lk(mu_);
  auto waitUntil = Clock::now() + kFetchWait;
  while (fetching_.contains(key) && Clock::now() < waitUntil) cv_.wait_until(lk, waitUntil);
  if (auto it = map_.find(key); it != map_.end() && now_() - it->second.at < kBoardFresh) {
    return it->second;
  }
  fetching_.insert(key);
  const uint64_t gen = gen_;
  lk.unlock();
  Result<std::string> got = fetch();
  lk.lock();
  fetching_.erase(key);
  cv_.notify_all();
  Entry e;
  e.at = now_();
  if (got.ok()) {
    e.data = std::move(got.value);
  } else if (auto it = map_.find(key);
             gen == gen_ && it != map_.end() && it->second.err.empty() && !it->second.data.empty()) {
    e.data = it->second.data;  // old data rather than an error
  } else {
    e.err = got.err;
  }
  if (gen != gen_) return e;  // answered, never kept
  if (map_.size() > kBoardMax) map_.clear();
  map_[key] = e;
  return e;
}

void BoardCache::clear() {
  MutexLock lk(mu_);
  map_.clear();
  gen_++;
}

size_t BoardCache::size() {
  MutexLock lk(mu_);
  return map_.size();
}

}  // namespace kvr
