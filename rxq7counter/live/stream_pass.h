// A stream's pass over the live feed, and the hub's task that makes one pass per window.
//
// A pass reads, under the application lock, what a client record (StreamClient) has not been sent:
// for each of the four machines the full or partial data message (live/stream_message.h), the
// events of the feed's queue newer than the record's, and the info object when its text changed;
// the record moves on. What it reads of the application itself (a machine's record, change
// counter and connection, its statistics, the info object) comes through FeedSource, which the
// application implements (app/feed_source.h), as it implements ChangeSink for the slots: live/
// never includes app/.
//
// The hub's task waits for its window to be armed (its wake-up queue is one of the feed's
// clients), sleeps 80 ms, and closes the window under the lock: one pass against the hub's shared
// record, one for each client that catches up (live/stream_hub.h); the frames are encoded and
// posted after the lock is released.
//
//   { AppLock lk(mu); startHubLocked(feed, mu, src, quit); }               // once per application
//   { AppLock lk(mu); burst = passLocked(feed, *src, c->state, false); }   // a client's first pass
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>

#include "base/app_lock.h"
#include "engine/machine.h"
#include "engine/stats.h"
#include "live/feed.h"
#include "live/stream_hub.h"
#include "live/stream_message.h"

namespace kvr {

// One machine as a pass reads it: valid while the lock is held.
struct FeedMachine {
  const Machine& machine;
  int64_t ver;  // the slot's change counter, raised by each announcement
  // The connection as a data message carries it (connJson).
  const std::string& status;
  const std::string& err;
  const std::string& sn;
  uint32_t serial;
  bool ble;
  int64_t lastLine = 0;  // epoch ms of the last received line as pages see it, 0: none
};

// What a pass reads of the application.
class FeedSource {
 public:
  virtual ~FeedSource() = default;
  // Machine index i (0...kMachines-1).
  virtual FeedMachine machineLocked(size_t i) REQUIRES(appLock) = 0;
  // Machine index i's statistics with the application's fields filled in; asked only when the
  // machine is sent.
  virtual Stats statsLocked(size_t i) REQUIRES(appLock) = 0;
  // The info object (keys sorted); asked at most once per reuse window (StreamCache).
  virtual nlohmann::json infoLocked() REQUIRES(appLock) = 0;
};

// One pass for the record st: under the lock, what changed of the four machines since it was
// sent, the new events and the info object when its text changed; st moves on. exact: texts and
// info of exactly now (the hub's passes, a client's first).
PassCopy passLocked(LiveFeed& feed, FeedSource& src, StreamClient& st, bool exact)
    REQUIRES(appLock);

// Starts the hub's task on the first call (later calls do nothing) and makes its window one of
// the feed's clients. src is owned together with what feed and mu belong to (the application):
// the task holds it, and ends when quit is requested (the process ends then).
void startHubLocked(LiveFeed& feed, AppMutex& mu, std::shared_ptr<FeedSource> src,
                    std::stop_token quit) REQUIRES(appLock);

}  // namespace kvr
