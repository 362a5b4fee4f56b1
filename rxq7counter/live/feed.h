// The live feed: everything the event streams read besides the machines themselves, in one
// record the application holds (App::feed) and live/ keeps the rules of.
//
//   clients      the wake-up queues every change offers a token to: the stream hub's window
//                (live/stream_hub.h) among them, so any change arms the hub's next window;
//   hub          the open event streams;
//   layoutVer    each layout's version, raised when it is saved (the info object carries it);
//   evq, evSeq   the last 50 machine events with their process-wide sequence numbers;
//   streamCache  the encoded texts the streams share (live/stream_message.h).
//
// A slot's announcement reaches the feed through the application (App::machineChanged): its
// events join the queue, each with the next sequence number, the oldest beyond 50 are dropped,
// and every client is woken. Status and configuration changes only wake the clients. Waking never
// blocks. A stream's pass (live/stream_pass.h) reads the queue and the cache under the same lock.
//
//   { AppLock lk(app.mu); app.feed.queueEventsLocked(1, events); }  // queued, streams woken
//   { AppLock lk(app.mu); app.feed.wakeClientsLocked(); }           // a status changed
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/app_lock.h"
#include "engine/state.h"
#include "live/changes.h"
#include "live/stream_hub.h"
#include "live/stream_message.h"

namespace kvr {

// How many machine events the queue keeps (a stream that falls further behind misses the oldest).
inline constexpr size_t kEvqMax = 50;

struct LiveFeed {
  // The wake-up queues every change offers a token to (the stream hub's window among them).
  std::set<std::shared_ptr<wakeQ>> clients GUARDED_BY(appLock);
  // The open event streams; created with the feed, never replaced (its parts say which lock they
  // need).
  const std::shared_ptr<StreamHub> hub = std::make_shared<StreamHub>();
  std::map<std::string, int64_t> layoutVer GUARDED_BY(appLock);
  std::deque<evMsg> evq GUARDED_BY(appLock);  // the last 50 machine events
  int64_t evSeq GUARDED_BY(appLock) = 0;      // sequence number of the last queued event
  StreamCache streamCache GUARDED_BY(appLock);  // encoded texts shared by the event streams

  // Machine `number`'s events join the queue in order, each with the next sequence number (moved
  // away from `events`); the queue keeps the last kEvqMax; every client is woken. Locked.
  void queueEventsLocked(int number, std::vector<Event>& events) REQUIRES(appLock);
  // Offers one token to every client (status changes, configuration changes). Locked.
  void wakeClientsLocked() REQUIRES(appLock);
};

}  // namespace kvr
