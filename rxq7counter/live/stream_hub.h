// The event streams as one hub: the work of a pass is done once per coalescing window for every
// client that is in step, and only the clients that are not go through a pass of their own.
//
// A change arms the window (the hub's wake-up queue is in LiveFeed::clients); 80 ms later the hub
// takes the application lock once and makes one pass against the shared record of what has been
// sent (`shared`, a StreamClient): the statistics are built and the messages copied once, encoded
// once after the lock is released and framed once as a chunk of the chunked response, and the
// same chunk goes to every client in step in one write. The hub sends it itself, without waiting,
// to each client whose socket takes it whole; only what a socket does not take is left to the
// client's own stream thread, woken once for it. No stream thread takes the lock for it.
//
// In step means: the client has been sent exactly what `shared` records. A client joins after its
// first pass (the burst): in step when that pass left it where `shared` is (or nobody else is in
// step: `shared` then starts from it), otherwise it is off the shared path. A client in step that
// is still writing when a window closes, or whose socket did not take the last frame whole (a slow
// reader, a huge full message), gets no frame: it
// leaves the path with `shared` as it was before that window as its own record. A client off the
// path that is not writing gets, at the next window, a pass of its own from its record to now
// (taken under the same lock); that leaves it where `shared` is, so it is in step again. A client
// that finishes a write while off the path arms a window, so it catches up even when nothing
// else changes.
//
//   auto c = std::make_shared<HubClient>();
//   { AppLock lk(mu); hub.addLocked(c); }                          // counted for the stream cap
//   { AppLock lk(mu); burst = pass(c->state); hub.joinLocked(c); } // then write the burst
//   // hub task: wait for the window, sleep 80 ms, then
//   StreamHub::Window w; { AppLock lk(mu); w = hub.closeLocked(pass); } StreamHub::deliver(w);
//   // stream thread: c->write(burst); then c->waitPosted(...), c->writePosted(...)
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/app_lock.h"
#include "base/mutex.h"
#include "live/changes.h"
#include "live/stream_message.h"

namespace kvr {

// What one pass takes under the application lock, encoded after it is released.
struct PassCopy {
  std::string info;            // the info text, when it changed for the client
  std::vector<DataCopy> data;  // machine order
  std::vector<evMsg> events;   // queue order
  bool empty() const { return info.empty() && data.empty() && events.empty(); }
};

// The framed text of a pass: info, the data messages in machine order, the alarms.
std::string passText(const PassCopy& p);

// True when two records of what was sent agree: a client with one can be sent the other's next
// messages.
bool sameSent(const StreamClient& a, const StreamClient& b);

class StreamHub;

// A text as the hub hands it out: the text, and the same as one chunk of a chunked response
// ("<size in hex>\r\n<text>\r\n"), made once for every client it goes to.
struct HubFrame {
  std::shared_ptr<const std::string> text, chunk;
  static HubFrame of(std::string text);
};

// One stream's place in the hub. Its outbox is guarded by its own small mutex, taken by the hub
// (possibly inside the application lock) and by the stream's thread (never inside it).
//
// A client attached to its connection's socket is written to by the hub itself when it is in step
// and idle: one send that does not wait; only what the socket does not take at once is left to
// the stream's thread, woken for it. Without a socket (or for what is left) the stream's thread
// writes, through the write function it is given.
class HubClient {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // Writes text to the client as one chunk through the server; false when the client is gone.
  using SinkWrite = std::function<bool(const std::string&)>;

  // Before the client is added to the hub: the connection's socket (chunks are then written to
  // it directly), and how long a write may wait for the client to take bytes.
  void attach(int fd, std::chrono::milliseconds writeLimit);
  // The stream is over: no more writes to the socket (waits for a send of the hub to end). Called
  // before the server closes the socket, whose number may then be reused.
  void detach();

  // --- the stream's thread
  // Waits until something is waiting to be written, the deadline passes, st fires or a write
  // failed; true when something is waiting and no write failed.
  bool waitPosted(std::stop_token st, TimePoint deadline);
  // Writes text as one chunk (the burst, a ping). False when the client is gone.
  bool write(const std::string& text, const SinkWrite& sink);
  // Writes what was posted and not yet written, in order (one write when the hub could not make
  // any of it). False when the client is gone.
  bool writePosted(const SinkWrite& sink);
  // A write to the client failed (its own or one of the hub's): the stream is over.
  bool gone();

  // --- under the application lock, owned by the hub
  // The client's own record of what it was sent: its first pass, and its passes off the path.
  StreamClient state GUARDED_BY(appLock);
  bool joined GUARDED_BY(appLock) = false;  // its first pass is made
  bool inStep GUARDED_BY(appLock) = false;  // it has been sent what the hub's record says

  // Bytes waiting to be written beyond which a client that is not writing still counts as
  // lagging (its thread does not get to run).
  static constexpr size_t kMaxPending = 4u << 20;

 private:
  friend class StreamHub;
  friend struct HubClientProbe;  // tests
  // Hands a frame to the client: sent at once when the client is idle and attached, else left
  // for its thread.
  void post(const HubFrame& f);
  bool lagging();
  void setOff(bool off, std::shared_ptr<wakeQ> arm);

  struct Piece {
    HubFrame f;
    size_t sent = 0;  // bytes of the chunk already written
  };
  // Around the stream thread's writes; a client still writing when a window closes is a slow
  // reader. endWrite arms the hub's window when the client is off the shared path and has
  // nothing waiting (it needs a pass of its own).
  // The first write of the stream's thread (the burst) also lets the hub send directly: before it,
  // frames wait for the thread, so nothing overtakes the burst.
  // beginWrite gives the socket the write goes to (fd -1: through the sink).
  struct Socket {
    int fd = -1;
    std::chrono::milliseconds writeLimit{5000};
  };
  Socket beginWrite() EXCLUDES(m_);
  void endWrite(bool ok) EXCLUDES(m_);
  static bool sendAll(const Socket& s, const char* p, size_t n);
  // Waits, releasing m_ meanwhile, until no send of the hub is under way.
  void waitForHubSend(MutexLock& lk) REQUIRES(m_);

  Mutex m_;
  std::condition_variable_any cv_;        // something to write (the stream's thread waits)
  std::condition_variable_any sendDone_;  // a send of the hub ended
  int sendWaiters_ GUARDED_BY(m_) = 0;
  std::vector<Piece> out_ GUARDED_BY(m_);
  size_t pending_ GUARDED_BY(m_) = 0;
  bool writing_ GUARDED_BY(m_) = false;  // the stream's thread is writing
  bool sending_ GUARDED_BY(m_) = false;  // the hub is sending
  bool failed_ GUARDED_BY(m_) = false;   // a write failed: the client is gone
  bool held_ GUARDED_BY(m_) = true;      // the stream's thread has not written yet
  // A send of the hub found the socket full; until all is written.
  bool stalled_ GUARDED_BY(m_) = false;
  bool off_ GUARDED_BY(m_) = false;
  std::shared_ptr<wakeQ> arm_ GUARDED_BY(m_);  // the hub's window, while off the path
  Socket socket_ GUARDED_BY(m_);
};

class StreamHub {
 public:
  // One pass for the record given, under the lock: what it has not been sent, the record moved on.
  using PassFn = std::function<PassCopy(StreamClient&)>;

  StreamHub() : window_(std::make_shared<wakeQ>()) {}

  // The hub's wake-up queue: a change that offers a token to it arms the window.
  const std::shared_ptr<wakeQ>& window() const { return window_; }

  // A new stream, before its first pass (it counts for the stream cap from here on).
  void addLocked(const std::shared_ptr<HubClient>& c) REQUIRES(appLock);
  // The stream's first pass is made and recorded in c->state: in step or off the path.
  void joinLocked(const std::shared_ptr<HubClient>& c) REQUIRES(appLock);
  void removeLocked(const std::shared_ptr<HubClient>& c) REQUIRES(appLock);
  size_t sizeLocked() const REQUIRES(appLock) { return clients_.size(); }
  // True once, for the caller that is to start the hub's task.
  bool startLocked() REQUIRES(appLock);

  struct Window {
    PassCopy shared;                                // for every client in `inStep`
    std::vector<std::shared_ptr<HubClient>> inStep;  // get the shared text
    std::vector<std::pair<std::shared_ptr<HubClient>, PassCopy>> catchUps;  // passes of their own
  };
  // The window's work under the lock: who is in step, the shared pass, the catch-ups.
  Window closeLocked(const PassFn& pass) REQUIRES(appLock);
  // After the lock: encodes the shared pass once and posts it to every client in step, and each
  // catch-up to its client.
  static void deliver(Window& w);

  // The record of what every client in step has been sent.
  const StreamClient& sharedLocked() const REQUIRES(appLock) { return shared_; }

 private:
  bool anyInStepLocked(const HubClient* except) const REQUIRES(appLock);

  std::shared_ptr<wakeQ> window_;
  std::vector<std::shared_ptr<HubClient>> clients_ GUARDED_BY(appLock);
  StreamClient shared_ GUARDED_BY(appLock);
  bool started_ GUARDED_BY(appLock) = false;
};

// The hub's task: waits for the window to be armed, sleeps the coalescing delay so that changes
// arriving meanwhile go out together, and closes the window; until wait says to stop.
struct HubIo {
  std::function<bool()> wait;  // true: armed; false: stop
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<void()> close;  // closeLocked under the lock, then deliver
};
void runHub(const HubIo& io, std::chrono::milliseconds coalesce = std::chrono::milliseconds(80));

}  // namespace kvr
