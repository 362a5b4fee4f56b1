// Scenario vocabulary for engine tests, tools and benchmarks: a machine on a manual clock fed by a
// virtual counter device, so a test reads like a play session.
//
//   kvr::testkit::Session s;           // default settings, counting started, baseline sent
//   s.bet(3).wait(200).pay(8);         // one line with 3 medals in, 200 ms later one with 8 out
//   s.wait(1600).bet(3);               // the next game begins; the first is classified (class 8)
//   s.big(true);                       // the BIG signal rises: a BIG starts
//   s.games(30, 3, 15);                // thirty games of bet 3, pay 15 (lines and pauses included)
//   s.big(false).wait(3000).tick();    // signal off, tail elapsed: the BIG ends
//   EXPECT_EQ(s.st().BigCount, 1);
//
// Every verb sends at most one counter line and returns the session. Times are epoch ms; the
// clock starts at kStartMs and moves only through at()/wait() (and game()/games()).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/machine.h"

namespace kvr::testkit {

inline constexpr int64_t kStartMs = 1'700'000'000'000;  // 2023-11-14, any fixed instant would do

// The text of one counter line. With withAT the line has ten fields (the simulator's form: link
// flag 1, then the AT count and state); otherwise the seven required fields only.
std::string cntLine(int64_t seq, uint32_t in, uint32_t out, uint32_t regCnt, uint32_t bigCnt, bool regSt,
                    bool bigSt, bool withAT = false, uint32_t atCnt = 0, bool atSt = false);

// A virtual counter device: cumulative counters and signal states. A signal that rises also
// raises its count, as the real board does.
struct Device {
  uint32_t in = 0, out = 0, regCnt = 0, bigCnt = 0, atCnt = 0;
  bool regSt = false, bigSt = false, atSt = false;
  bool withAT = false;  // send the AT fields
  int64_t seq = 0;

  std::string line();  // the current counters as a line (raises seq)
  void setReg(bool on);
  void setBig(bool on);
  void setAT(bool on);
};

class Session {
 public:
  // A machine with settings s (normalised), on the manual clock, counting started unless
  // start is false, and one baseline line already sent.
  explicit Session(Settings s = DefaultSettings(), bool withAT = false, bool start = true);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Machine& m() { return *m_; }
  State& st() { return m_->St; }
  Device& dev() { return dev_; }
  int64_t t() const { return *t_; }

  Session& at(int64_t ms);    // set the clock
  Session& wait(int64_t ms);  // move the clock forward
  Session& tick();            // Machine::Tick at the current time
  Session& send();            // resend the current counters
  Session& line(std::string_view text);  // hand any text to HandleLine

  Session& bet(uint32_t n = 3);               // n medals in, one line
  Session& pay(uint32_t n);                   // n medals out, one line
  Session& medals(uint32_t in, uint32_t out); // both in one line
  Session& big(bool on);                      // BIG signal change, one line
  Session& reg(bool on);                      // REG signal change, one line
  Session& atSig(bool on);                    // AT signal change, one line

  // One whole game: bet, 100 ms later the payout (if any), then a pause longer than both the
  // late-payout window and the game gap, so the next bet begins a new game and closes this one.
  Session& game(uint32_t bet, uint32_t pay);
  Session& games(int n, uint32_t bet, uint32_t pay);

  // Events emitted since the last call (moved out of the machine).
  std::vector<Event> takeEvents();

 private:
  std::shared_ptr<int64_t> t_;
  std::unique_ptr<Machine> m_;
  Device dev_;
};

}  // namespace kvr::testkit
