// A queue of capacity one: offer() never blocks (a second value while one waits is dropped) and
// take() never waits. The waiter task offers the core's exit, the main sequence polls it.
#pragma once

#include <mutex>
#include <optional>

namespace kvr::launcher {

template <class T>
class OneSlot {
 public:
  // False when the slot was already full (the value is dropped).
  bool offer(T v) {
    std::lock_guard<std::mutex> g(mu_);
    if (slot_) return false;
    slot_ = std::move(v);
    return true;
  }
  std::optional<T> take() {
    std::lock_guard<std::mutex> g(mu_);
    std::optional<T> out = std::move(slot_);
    slot_.reset();
    return out;
  }

 private:
  std::mutex mu_;
  std::optional<T> slot_;
};

}  // namespace kvr::launcher
