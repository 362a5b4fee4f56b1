// The loop of one event stream, apart from the server and the application: what it reads, writes
// and waits on is handed in, so its order and timing are tested with fakes.
//
// First step: one pass (the burst: info and four full data messages). Every later step waits for
// the first of: a wake-up (makes a pass; the stream hub's window did the coalescing before it),
// the keep-alive deadline (writes the ping comment, then makes a pass), or the client going away
// (ends). A failed write ends the stream.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kvr {

struct StreamIo {
  using TimePoint = std::chrono::steady_clock::time_point;
  // One pass: reads the application (under its lock) and gives the framed text to send.
  std::function<std::string()> pass;
  // Writes and flushes; false when the client is gone.
  std::function<bool(const std::string&)> write;
  // False once the client has gone away.
  std::function<bool()> alive;
  // Waits for a wake-up token until the deadline; true when one was taken.
  std::function<bool(TimePoint)> wait;
  std::function<TimePoint()> now = [] { return std::chrono::steady_clock::now(); };
};

struct StreamTiming {
  std::chrono::milliseconds ping{15000};
  // How often a waiting stream looks whether its client is still there.
  std::chrono::milliseconds aliveCheck{1000};
};

class StreamPump {
 public:
  StreamPump(StreamIo io, StreamTiming t = {}) : io_(std::move(io)), t_(t) {}

  // One pass with its wait before it (none before the first); false when the stream ends.
  bool step();

 private:
  bool passAndWrite();

  StreamIo io_;
  StreamTiming t_;
  bool started_ = false;
  StreamIo::TimePoint nextPing_{};
};

}  // namespace kvr
