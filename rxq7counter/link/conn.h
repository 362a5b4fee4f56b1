// The link record of each machine's counter board: the connection with its status texts, the
// receive monitor and the device identity. Starting and stopping a link, and the tasks that run
// it, belong to the application (app/link_control.h, app/serial_loop.h, app/ble_loop.h); they
// change this record holding the application lock, as the slot that owns it requires.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/app_lock.h"
#include "link/device_request.h"
#include "link/port.h"
#include "rxq7auth/crypto.h"
#include "rxq7auth/identity.h"

namespace kvr {

class Sim;

// Link status texts (the pages compare them literally).
inline constexpr const char* kStNone = "未接続";
inline constexpr const char* kStDemo = "デモ";
inline constexpr const char* kStBLEWait = "BLE待機";
inline constexpr const char* kStConnecting = "接続中";
inline constexpr const char* kStReceiving = "受信中";
inline constexpr const char* kStSilent = "接続中(無信号)";
inline constexpr const char* kStError = "エラー";

inline constexpr size_t kMonitorMax = 200;
// The time of the last line that pages see moves on at most this often while lines keep coming,
// so a talking board wakes the streams every few seconds, not at every line.
inline constexpr int64_t kLineShownStepMs = 5000;
// The mark before what the core sent to the board in the monitor ("hh:mm:ss.mmm → S"); received
// lines carry none, so readers that only show the lines keep working.
inline constexpr const char* kMonitorSentMark = "→ ";

// One machine's link state; created with its slot, never replaced.
struct Conn {
  std::string Status = kStNone;
  std::string Err;                         // the last link error; cleared when a link starts
  std::shared_ptr<Port> port;              // the open byte stream (serial or relay)
  std::shared_ptr<Sim> sim;                // the running simulator in demo mode
  std::shared_ptr<std::stop_source> cancel;  // stops the current link's tasks; fresh per start
  std::deque<std::string> monitor;         // receive monitor, oldest first, at most 200
  int64_t lastLineMs = 0;                  // wall-clock time of the last received line, 0: none yet
  int64_t shownLineMs = 0;                 // the same as pages see it (moves in kLineShownStepMs)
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

// {"status","err","sn","serial","ble","lastLine"}: what pages see of a connection (never the
// monitor); lastLine is the epoch milliseconds of the last received line as pages see it, 0 none.
void to_json(nlohmann::ordered_json& j, const Conn& c);

// Appends "hh:mm:ss.mmm <line>" to the receive monitor, keeping the last 200 lines.
void pushMonitor(Conn& c, std::string_view line) REQUIRES(appLock);
// Appends what the core sent to the board, after the sent mark.
void pushMonitorSent(Conn& c, std::string_view bytes) REQUIRES(appLock);
// True for a monitor entry of what the core sent.
bool isSentEntry(std::string_view entry);

// Records that a line arrived at wall-clock time ms; true when the time pages see moved on (the
// first line, or kLineShownStepMs after the one they see), so the caller wakes the streams.
bool noteLineReceived(Conn& c, int64_t ms) REQUIRES(appLock);

}  // namespace kvr
