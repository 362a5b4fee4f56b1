// Change tracking between the machines and the event stream: the per-machine change counters, the
// queue of the last 50 machine events with their process-wide sequence numbers, the wake-up queues
// of the open streams, and the two snapshots every page reads (info object, statistics).
//
// A machine's slot announces each of its changes (Slot::changedLocked, app/slot.h); the
// application queues the events here and wakes the streams. Each stream owns one wakeQ
// registered in App::clients; wakers never block.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stop_token>

#include "base/app_lock.h"
#include "base/mutex.h"
#include "engine/state.h"
#include "engine/stats.h"

namespace kvr {

struct App;
class Slot;

inline constexpr size_t kEvqMax = 50;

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

// Offers one token to every stream (status changes, configuration changes). Locked.
void wakeClientsLocked(App& a) REQUIRES(appLock);

// The statistics snapshot of a slot's machine with the application's fields filled in. Locked.
Stats statsLocked(App& a, Slot& s) REQUIRES(appLock);

// The info object (keys sorted, so equal infos encode to equal texts). Locked.
nlohmann::json infoLocked(App& a) REQUIRES(appLock);

}  // namespace kvr
