// Change tracking between the machines and the event stream: the per-machine change counters, the
// queue of the last 50 machine events with their process-wide sequence numbers, the wake-up queues
// of the open streams, and the two snapshots every page reads (info object, statistics).
//
// After any change to machine i, made under the application lock, call changedLocked(a, i) before
// releasing it. Each stream owns one wakeQ registered in App::clients; wakers never block.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>

#include "engine/state.h"
#include "engine/stats.h"

namespace kvr {

struct App;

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
  std::mutex m_;
  std::condition_variable_any cv_;
  bool token_ = false;
};

// One queued machine event: JSON {"m":..,"ev":{..},"seq":..}.
struct evMsg {
  int64_t M = 0;  // machine number 1...4
  Event Ev;
  int64_t Seq = 0;
};

void to_json(nlohmann::ordered_json& j, const evMsg& e);

// Records that machine i (0...3) changed: raises its change counter, updates its record, moves its
// pending events into the queue and wakes every stream. Locked.
void changedLocked(App& a, int i);

// The tick's notification for a machine that is still unsaved but did not change since: streams
// are told again, the saving does not count it as a new change. Locked.
void republishLocked(App& a, int i);

// Offers one token to every stream (status changes, configuration changes). Locked.
void wakeClientsLocked(App& a);

// The statistics snapshot of machine i with the application's fields filled in. Locked.
Stats statsLocked(App& a, int i);

// The info object (keys sorted, so equal infos encode to equal texts). Locked.
nlohmann::json infoLocked(App& a);

}  // namespace kvr
