// The link tasks of a machine: the serial link with its reconnects, and the parts every device
// link shares — the read loop that splits the byte stream into lines and delivers them to the
// slot, the identity task that asks the board who it is, and device requests on the current port.
//
// None of these is called with the application lock held; each takes it per step and never holds
// it across a read, a write or a wait.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "base/app_lock.h"
#include "base/result.h"
#include "link/port.h"

namespace kvr {

struct App;
class Slot;

// The serial link: open, read, reconnect (3 s after a failed open, 2 s after a broken link) until
// stop is requested or the connection's cancel is no longer stop.
void serialLoop(App& a, Slot& s, std::string path, std::shared_ptr<std::stop_source> stop);
// Reads lines from port until stopped (""), the port fails (its error) or the port is no longer
// the connection's (""). Counter lines go to the machine, replies to the rendezvous.
// On a port whose reads can return empty, 20 s without a byte set "接続中(無信号)" and poke the
// board with "S" (then every 10 s while the silence lasts).
[[nodiscard]] std::string readLoop(App& a, Slot& s, std::shared_ptr<Port> port, std::stop_token st);
inline constexpr std::chrono::milliseconds kSilencePoke{20000};
// The same with another silence time (tests).
[[nodiscard]] std::string readLoop(App& a, Slot& s, std::shared_ptr<Port> port, std::stop_token st,
                     std::chrono::milliseconds silence);
// Asks the board on port for its identity 300 ms after the start, then every 600 s (15 s after a
// failure), until stopped or the port is no longer the connection's. Runs on a task of its own.
void startIdentityTask(App& a, Slot& s, std::shared_ptr<Port> port, std::stop_token st);

// Sends command + CR LF on the slot's current port and waits for the reply line beginning with
// prefix; the time-out covers the write too. Not locked (takes the lock only to find the port).
Result<std::string> devRequest(App& a, Slot& s, const std::string& command,
                               const std::string& prefix, std::chrono::milliseconds timeout)
    EXCLUDES(appLock);

}  // namespace kvr
