// The link of each machine to its counter board: the connection record with its status texts, the
// receive monitor, the device identity, and starting and stopping the link (demo simulator,
// browser Bluetooth relay, serial device).
//
// All functions here are called with the application lock held. Starting a link never waits; the
// tasks it starts take the lock per received line and never hold it across a wait.
#pragma once

#include <cstdint>
#include <chrono>
#include <deque>
#include <vector>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/app_lock.h"
#include "engine/clock.h"
#include "link/device_request.h"
#include "link/port.h"
#include "rxq7auth/crypto.h"
#include "rxq7auth/identity.h"

namespace kvr {

struct App;
class Sim;
class Slot;

// Link status texts (the pages compare them literally).
inline constexpr const char* kStNone = "未接続";
inline constexpr const char* kStDemo = "デモ";
inline constexpr const char* kStBLEWait = "BLE待機";
inline constexpr const char* kStConnecting = "接続中";
inline constexpr const char* kStReceiving = "受信中";
inline constexpr const char* kStSilent = "接続中(無信号)";
inline constexpr const char* kStError = "エラー";

inline constexpr size_t kMonitorMax = 200;

// One machine's link state; created with its slot, never replaced.
struct Conn {
  std::string Status = kStNone;
  std::string Err;                         // the last link error; cleared when a link starts
  std::shared_ptr<Port> port;              // the open byte stream (serial or relay)
  std::shared_ptr<Sim> sim;                // the running simulator in demo mode
  std::shared_ptr<std::stop_source> cancel;  // stops the current link's tasks; fresh per start
  std::deque<std::string> monitor;         // receive monitor, oldest first, at most 200
  // The last identity any link of this machine reported (kept when a link stops).
  std::string SN;
  uint32_t Serial = 0;
  std::shared_ptr<const Cert> cert;
  P256Key pub;
  bool idConfirmed = false;                // the current link's device identified itself
  std::shared_ptr<devReq> req = std::make_shared<devReq>();
  std::shared_ptr<Port> ble;               // the current browser relay port
  bool BLE = false;                        // copy of the machine's ble setting
  // After an automatic reconnect, counter lines wait here until the board has said whether it
  // is the one last seen (same board: the old baseline goes on; another one: a new baseline).
  bool holdLines = false;
  std::vector<std::string> held;
};

// {"status","err","sn","serial","ble"}: what pages see of a connection (never the monitor).
void to_json(nlohmann::ordered_json& j, const Conn& c);

// The wall clock as an engine clock.
Clock wallClock();

// (Re)starts the slot's link from its configuration; stops the current one first.
void connStart(App& a, Slot& s) REQUIRES(appLock);
// Stops the slot's link; status "未接続". A demo link also puts the machine back on the wall clock
// and forgets the device baseline, so the next real report only sets a new one.
void connStop(App& a, Slot& s) REQUIRES(appLock);
// Appends "hh:mm:ss.mmm <line>" to the receive monitor, keeping the last 200 lines.
void pushMonitor(Conn& c, std::string_view line) REQUIRES(appLock);

// A console command ("S", "R", "V") to the slot's device. Demo links answer "R" and "V"
// themselves. Takes the lock only to find the port, and writes after releasing it, waiting at most
// kSendLimit for a device that does not take the bytes. "" or the error text
// ("RX-Q7に接続されていません" without a port).
[[nodiscard]] std::string sendDevice(App& a, Slot& s, const std::string& command) EXCLUDES(appLock);
inline constexpr std::chrono::milliseconds kSendLimit{1000};

}  // namespace kvr
