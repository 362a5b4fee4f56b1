// The two pieces a change travels in between the machines and the event streams: the wake-up
// queue a change offers a token to, and a queued machine event with its sequence number.
//
// A machine's slot announces each of its changes (Slot::changedLocked, app/slot.h); the
// application hands the events to the live feed (live/feed.h), which queues them and wakes the
// streams. The stream hub's window is a wakeQ registered in the feed's clients; wakers never
// block.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stop_token>

#include "base/app_lock.h"
#include "base/mutex.h"
#include "engine/state.h"

namespace kvr {

// A wake-up queue with room for one token: a flag plus a condition variable.
class wakeQ {
 public:
  // Leaves a token (a queue that holds one keeps it). Never waits for the consumer.
  void offer();
  // Takes the token, waiting at most `max`; false when none came or the stop token fired.
  bool wait(std::stop_token st, std::chrono::milliseconds max);
  // Takes a token if one is there, without waiting.
  bool take();

 private:
  Mutex m_;
  std::condition_variable_any cv_;
  bool token_ GUARDED_BY(m_) = false;
};

// One queued machine event: JSON {"m":..,"ev":{..},"seq":..}.
struct evMsg {
  int64_t M = 0;  // machine number 1...4
  Event Ev;
  int64_t Seq = 0;
};

void to_json(nlohmann::ordered_json& j, const evMsg& e);

}  // namespace kvr
