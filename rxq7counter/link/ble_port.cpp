/*
 * Carries bytes both ways between the page's exchanges and the link's tasks. Exchange fills the
 * queue that Read empties, and takes what Write has collected. Each direction has its own mutex,
 * and no method holds both at once.
 */
#include "link/ble_port.h"

#include <algorithm>
#include <cstring>

namespace kvr {

// clock_ is declared before lastSeen_, so it is already set when it is called here.
BlePort::BlePort(Clock clock) : clock_(std::move(clock)), lastSeen_(clock_()) {}

std::string BlePort::Close() {
  {
    // closed_ is atomic, but setting it under qmu_ keeps a waiter from missing the notify between
    // testing its condition and going to sleep.
    MutexLock lk(qmu_);
    if (closed_) return "";
    closed_ = true;
  }
  dataCv_.notify_all();
  spaceCv_.notify_all();
  return "";
}

bool BlePort::closed() const { return closed_; }

Result<size_t> BlePort::Read(char* buf, size_t n) {
  if (n == 0) return {};
  MutexLock lk(qmu_);
  if (!rest_.empty()) {
    size_t k = std::min(n, rest_.size());
    std::memcpy(buf, rest_.data(), k);
    rest_.erase(0, k);
    return {k, ""};
  }
  dataCv_.wait_for(lk, kReadWait, [this]() REQUIRES(qmu_) { return closed_ || !in_.empty(); });
  // A closed port delivers nothing more, even chunks still queued: the link has ended.
  if (closed_) return Result<size_t>::fail(kBleEOF);
  if (!in_.empty()) {
    std::string chunk = std::move(in_.front());
    in_.pop_front();
    size_t k = std::min(n, chunk.size());
    std::memcpy(buf, chunk.data(), k);
    rest_ = chunk.substr(k);
    lk.unlock();
    spaceCv_.notify_one();
    return {k, ""};
  }
  // Released before mu_ is taken, and because Close() below locks qmu_ itself.
  lk.unlock();
  int64_t seen;
  {
    MutexLock g(mu_);
    seen = lastSeen_;
  }
  if (clock_() - seen > kStaleMs) {
    Close();
    return Result<size_t>::fail(kBleStalled);
  }
  return {};
}

Result<size_t> BlePort::Write(std::string_view data, std::chrono::milliseconds) {
  if (closed_) return Result<size_t>::fail(kBleClosed);
  MutexLock g(mu_);
  out_.append(data);
  return {data.size(), ""};
}

Result<std::string> BlePort::Exchange(std::string rx, std::chrono::milliseconds queueWait) {
  using R = Result<std::string>;
  if (closed_) return R::fail(kBleClosed);
  {
    MutexLock g(mu_);
    // Set before the wait for room, so an exchange that ends in kBleBusy still counts as a sign of
    // life.
    lastSeen_ = clock_();
  }
  if (!rx.empty()) {
    MutexLock lk(qmu_);
    spaceCv_.wait_for(lk, queueWait,
                      [this]() REQUIRES(qmu_) { return closed_ || in_.size() < kQueueChunks; });
    if (closed_) return R::fail(kBleClosed);
    // The wait ends on room, close or timeout; the size tells a timeout from room.
    if (in_.size() >= kQueueChunks) return R::fail(kBleBusy);
    in_.push_back(std::move(rx));
    lk.unlock();
    dataCv_.notify_one();
  }
  R r;
  MutexLock g(mu_);
  r.value.swap(out_);
  return r;
}

}  // namespace kvr
