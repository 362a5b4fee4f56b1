// The serial link of a machine and the parts every device link shares: the read loop that splits
// the byte stream into lines, and the identity task that asks the board who it is.
#include "app/serial_loop.h"

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/link_control.h"
#include "app/slot.h"
#include "base/stop_sleep.h"
#include "base/timetext.h"
#include "link/conn.h"
#include "link/device_request.h"
#include "link/serial_port.h"
#include "live/changes.h"
#include "rxq7auth/identity.h"

namespace kvr {

namespace {

using namespace std::chrono_literals;

constexpr auto kOpenRetry = 3s;
constexpr auto kReconnect = 2s;
constexpr auto kIdentityDelay = 300ms;
constexpr auto kIdentityTimeout = 3s;
constexpr auto kIdentityAgainOk = 600s;
constexpr auto kIdentityAgainFail = 15s;
constexpr size_t kMaxLine = 1024;
constexpr size_t kMaxHeld = 512;

// Sleeps d; false as soon as the token is stopped.
bool waitFor(std::stop_token st, std::chrono::steady_clock::duration d) {
  return sleepUnlessStopped(st, d);
}

bool current(const Conn& c, const std::shared_ptr<Port>& port) { return port && c.port == port; }

// A received non-reply line on the current link: to the machine, or held while a reconnected
// link waits for the board to say who it is.
void handleLineLocked(Slot& s, const std::string& line) REQUIRES(appLock) {
  Conn& c = s.conn();
  if (c.holdLines) {
    if (c.held.size() >= kMaxHeld) c.held.erase(c.held.begin());
    c.held.push_back(line);
    return;
  }
  c.Status = kStReceiving;
  s.HandleLine(line);
}

// Ends the hold of a reconnected link: a board with another SN than the one last seen on this
// machine starts a new baseline; the same board (or one that did not say) continues the old one,
// so medals inserted during the outage arrive through the burst rule.
void releaseHeldLocked(Slot& s, bool otherBoard) REQUIRES(appLock) {
  Conn& c = s.conn();
  if (!c.holdLines) return;
  c.holdLines = false;
  if (otherBoard) s.dropBaseline();
  std::vector<std::string> held;
  held.swap(c.held);
  for (const auto& l : held) handleLineLocked(s, l);
}

}  // namespace

std::string readLoop(App& a, Slot& s, std::shared_ptr<Port> port, std::stop_token st) {
  return readLoop(a, s, std::move(port), st, kSilencePoke);
}

std::string readLoop(App& a, Slot& s, std::shared_ptr<Port> port, std::stop_token st,
                     std::chrono::milliseconds silence) {
  // After a poke the next one follows after half the silence again (20 s, then every 10 s).
  const auto repoke = silence / 2;
  std::shared_ptr<devReq> req;
  {
    AppLock lk(a.mu);
    req = s.conn().req;
  }
  char buf[512];
  std::string acc;
  acc.reserve(kMaxLine);
  auto lastRx = std::chrono::steady_clock::now();
  while (!st.stop_requested()) {
    auto r = port->Read(buf, sizeof buf);
    if (!r.ok()) return st.stop_requested() ? "" : r.err;
    auto now = std::chrono::steady_clock::now();
    if (r.value == 0) {
      if (now - lastRx > silence) {
        {
          AppLock lk(a.mu);
          Conn& c = s.conn();
          if (!current(c, port)) return "";
          if (c.Status != kStSilent) {
            c.Status = kStSilent;
            wakeClientsLocked(a);
          }
          pushMonitorSent(c, "S");
        }
        (void)port->Write("S", kSendLimit);
        lastRx = now - (silence - repoke);
      }
      continue;
    }
    lastRx = now;
    for (size_t k = 0; k < r.value; k++) {
      char b = buf[k];
      if (b != '\r' && b != '\n') {
        if (acc.size() < kMaxLine) acc.push_back(b);
        continue;
      }
      if (acc.empty()) continue;
      std::string line;
      line.swap(acc);
      acc.reserve(kMaxLine);
      bool reply = isReply(line);
      {
        AppLock lk(a.mu);
        Conn& c = s.conn();
        if (!current(c, port)) return "";  // stopped or replaced: nothing more reaches the machine
        pushMonitor(c, line);
        if (noteLineReceived(c, wallClockMs())) wakeClientsLocked(a);
        if (!reply) handleLineLocked(s, line);
      }
      if (reply && req) req->deliver(line);
    }
  }
  return "";
}

Result<std::string> devRequest(App& a, Slot& s, const std::string& command,
                               const std::string& prefix, std::chrono::milliseconds timeout) {
  std::shared_ptr<Port> port;
  std::shared_ptr<devReq> req;
  {
    AppLock lk(a.mu);
    port = s.conn().port;
    req = s.conn().req;
    if (port && req) pushMonitorSent(s.conn(), command);
  }
  if (!port || !req) return Result<std::string>::fail(kNotConnectedReq);
  return req->request(*port, command, prefix, timeout);
}

void identityTask(App& a, Slot& s, std::shared_ptr<Port> port, std::stop_token st) {
  if (!waitFor(st, kIdentityDelay)) return;
  for (;;) {
    // Asked on this task's own port: a link that replaced it meanwhile has its own task.
    std::shared_ptr<devReq> req;
    {
      AppLock lk(a.mu);
      if (!current(s.conn(), port)) return;
      req = s.conn().req;
      pushMonitorSent(s.conn(), "#ID");
    }
    auto reply = req->request(*port, "#ID", "$ID,", kIdentityTimeout);
    Result<Identity> id = reply.ok() ? identityFromReply(reply.value)
                                     : Result<Identity>::fail(reply.err);
    bool poke = false;
    {
      AppLock lk(a.mu);
      Conn& c = s.conn();
      if (!current(c, port)) return;
      if (id.ok()) {
        bool otherBoard = !c.SN.empty() && c.SN != id.value.SN;
        c.SN = id.value.SN;
        c.Serial = id.value.Serial;
        c.cert = id.value.cert;
        c.pub = id.value.pub;
        if (!c.idConfirmed) {
          c.Status = kStReceiving;
          poke = true;
        }
        c.idConfirmed = true;
        releaseHeldLocked(s, otherBoard);
      } else {
        c.idConfirmed = false;
        // A board that answers without a usable certificate still names its SN.
        bool otherBoard = false;
        if (reply.ok() && !c.SN.empty()) {
          auto info = parseIDReply(reply.value);
          otherBoard = info.ok() && snText(info.value.SN) != c.SN;
        }
        releaseHeldLocked(s, otherBoard);
      }
      if (poke) pushMonitorSent(c, "S");
      wakeClientsLocked(a);
    }
    if (poke) (void)port->Write("S", kSendLimit);
    if (!waitFor(st, id.ok() ? kIdentityAgainOk : kIdentityAgainFail)) return;
  }
}

void startIdentityTask(App& a, Slot& s, std::shared_ptr<Port> port, std::stop_token st) {
  std::thread([&a, &s, port = std::move(port), st] { identityTask(a, s, port, st); }).detach();
}

// Runs the link of one open port: the identity task beside the read loop, both ended together.
static std::string runOpenLink(App& a, Slot& s, const std::shared_ptr<Port>& port,
                               std::stop_token outer) {
  std::stop_source link;
  std::stop_callback relay(outer, [&link] { link.request_stop(); });
  startIdentityTask(a, s, port, link.get_token());
  std::string err = readLoop(a, s, port, link.get_token());
  link.request_stop();
  return err;
}

void serialLoop(App& a, Slot& s, std::string path, std::shared_ptr<std::stop_source> stop) {
  std::stop_token st = stop->get_token();
  bool reconnect = false;
  auto mine = [&](const Conn& c) { return c.cancel == stop; };
  while (!st.stop_requested()) {
    {
      AppLock lk(a.mu);
      Conn& c = s.conn();
      if (!mine(c)) return;
      c.Status = kStConnecting;
      c.Err.clear();
      wakeClientsLocked(a);
    }
    auto opened = OpenPort(path, kLineSpeed);
    if (!opened.ok()) {
      {
        AppLock lk(a.mu);
        Conn& c = s.conn();
        if (!mine(c)) return;
        c.Status = kStError;
        c.Err = opened.err;
        wakeClientsLocked(a);
      }
      if (!waitFor(st, kOpenRetry)) return;
      continue;
    }
    std::shared_ptr<Port> port = opened.value;
    {
      AppLock lk(a.mu);
      Conn& c = s.conn();
      if (!mine(c)) {
        port->Close();
        return;
      }
      c.port = port;
      c.idConfirmed = false;
      // After an outage the baseline is kept; hold the first lines until the board has said
      // whether it is the same one.
      c.holdLines = reconnect && !c.SN.empty();
      c.held.clear();
      wakeClientsLocked(a);
    }
    std::string err = runOpenLink(a, s, port, st);
    port->Close();
    {
      AppLock lk(a.mu);
      Conn& c = s.conn();
      if (c.port != port) return;  // stopped or replaced: end silently
      c.port.reset();
      c.idConfirmed = false;
      releaseHeldLocked(s, false);
      if (!err.empty()) {
        c.Status = kStError;
        c.Err = err;
      }
      wakeClientsLocked(a);
    }
    reconnect = true;
    if (!waitFor(st, kReconnect)) return;
  }
}

}  // namespace kvr
