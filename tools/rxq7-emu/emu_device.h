// The emulated board's command side: parses what the computer sends ("S", "R", "V" as single
// bytes; "#ID", "#AUTH,<hex>", "#SIGN,<nonce>" as lines ending in CR or LF) and answers like the
// board, or — as told — with "$ERR,", silence, by hanging up the line, or (for "#AUTH," and
// "#SIGN,") with a signature that does not verify or a reply line of the wrong form.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "emu_keys.h"
#include "emu_line.h"

namespace emu {

// BadSig: a well-formed reply whose signature is over other bytes. Malformed: "$AUTH," without a
// signature of 64 bytes, "$SCNT," with nine fields. Both act only on AUTH and SIGN; other commands
// answer as Ok.
enum class Mode { Ok, Err, Silent, Drop, BadSig, Malformed };

// Parses "ok", "err", "silent", "drop", "badsig", "malformed".
bool parseMode(const std::string& s, Mode& m);

class Device {
 public:
  struct Hooks {
    std::function<void()> report;  // "S": send a counter report now
    std::function<void()> clear;   // "R": zero the counters (before "$CLR" and a report)
    std::function<void(int)> hangup;  // hang up now, come back after the given milliseconds
  };
  Device(Line& line, const Identity& id, Hooks hooks, bool withCert)
      : line_(line), id_(id), hooks_(std::move(hooks)), withCert_(withCert) {}

  // Command names: S, R, V, ID, AUTH, SIGN.
  void setMode(const std::string& cmd, Mode m);
  // Bytes received from the computer.
  void onBytes(const std::string& bytes);
  // Sends one line of the board's own (a report, or any line a control command gives) and, for
  // a counter line, remembers it as the last (for "S" without a simulator and for snapshots).
  // Remembering and writing take one turn shared with resendLast() and the "#SIGN," answer, so
  // the lines leave in the order they were remembered: an answer to "S" never follows a newer
  // line with an older one, and a snapshot is over the last counter line already written.
  void send(const std::string& line);
  // Sends the last counter line again (the answer to "S" without a simulator).
  void resendLast();
  std::string lastCounterLine();

 private:
  void command(const std::string& name, const std::string& arg);
  std::string snapshot(const std::string& nonceHex, Mode m);

  Line& line_;
  const Identity& id_;
  Hooks hooks_;
  bool withCert_;
  std::mutex sendMu_;  // the turn to remember and write a line; taken before mu_
  std::mutex mu_;
  std::map<std::string, Mode> modes_;
  std::string lastCnt_;
  std::string acc_;  // a '#' command being received
  bool inHash_ = false;
  uint32_t signs_ = 0;
};

}  // namespace emu
