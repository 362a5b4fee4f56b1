#include "live/changes.h"

namespace kvr {

void wakeQ::offer() {
  {
    MutexLock lk(m_);
    // A token already waiting was announced when it was left; the consumer will see it.
    if (token_) return;
    token_ = true;
  }
  cv_.notify_one();
}

bool wakeQ::wait(std::stop_token st, std::chrono::milliseconds max) {
  MutexLock lk(m_);
  if (!cv_.wait_for(lk, st, max, [this]() REQUIRES(m_) { return token_; })) return false;
  token_ = false;
  return true;
}

bool wakeQ::take() {
  MutexLock lk(m_);
  bool had = token_;
  token_ = false;
  return had;
}

void to_json(nlohmann::ordered_json& j, const evMsg& e) {
  j = nlohmann::ordered_json::object();
  j["m"] = e.M;
  j["ev"] = e.Ev;
  j["seq"] = e.Seq;
}

}  // namespace kvr
