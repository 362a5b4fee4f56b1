/*
 * Plays a scripted session into a Machine: a virtual device keeps cumulative counters, cntLine
 * turns them into text, and the session hands that text to HandleLine. The medal and signal verbs
 * change the device first and then go through send(), so the line shows the new counters. The
 * clock is one shared integer read by the machine, so move it before the verb it should apply to.
 */
#include "engine/testkit.h"

#include <algorithm>

namespace kvr::testkit {

std::string cntLine(int64_t seq, uint32_t in, uint32_t out, uint32_t regCnt, uint32_t bigCnt, bool regSt,
                    bool bigSt, bool withAT, uint32_t atCnt, bool atSt) {
  // For example, cntLine(0, 3, 0, 0, 0, false, false) gives "$CNT,0,3,0,0,0,0,0".
  std::string s = "$CNT,";
  s += std::to_string(seq);
  for (uint32_t v : {in, out, regCnt, bigCnt}) {
    s += ',';
    s += std::to_string(v);
  }
  s += regSt ? ",1" : ",0";
  s += bigSt ? ",1" : ",0";
  if (withAT) {
    s += ",1,";
    s += std::to_string(atCnt);
    s += atSt ? ",1" : ",0";
  }
  return s;
}

std::string Device::line() {
  return cntLine(seq++, in, out, regCnt, bigCnt, regSt, bigSt, withAT, atCnt, atSt);
}

void Device::setReg(bool on) {
  // Only a rising edge counts: switching on a signal that is already on leaves the count alone.
  if (on && !regSt) regCnt++;
  regSt = on;
}
void Device::setBig(bool on) {
  if (on && !bigSt) bigCnt++;
  bigSt = on;
}
void Device::setAT(bool on) {
  if (on && !atSt) atCnt++;
  atSt = on;
}

Session::Session(Settings s, bool withAT, bool start) : t_(std::make_shared<int64_t>(kStartMs)) {
  normalize(s);
  m_ = std::make_unique<Machine>();
  m_->ID = 1;
  m_->Set = std::move(s);
  // The callback holds its own reference to the clock, so later writes through t_ reach the
  // machine.
  m_->now = [t = t_] { return *t; };
  m_->Reset();
  dev_.withAT = withAT;
  if (start) m_->Start();
  send();
}

Session& Session::at(int64_t ms) {
  *t_ = ms;
  return *this;
}
Session& Session::wait(int64_t ms) {
  *t_ += ms;
  return *this;
}
Session& Session::tick() {
  m_->Tick();
  return *this;
}
Session& Session::send() { return line(dev_.line()); }
Session& Session::line(std::string_view text) {
  m_->HandleLine(text);
  return *this;
}

Session& Session::bet(uint32_t n) { return medals(n, 0); }
Session& Session::pay(uint32_t n) { return medals(0, n); }
Session& Session::medals(uint32_t in, uint32_t out) {
  dev_.in += in;
  dev_.out += out;
  return send();
}
Session& Session::big(bool on) {
  dev_.setBig(on);
  return send();
}
Session& Session::reg(bool on) {
  dev_.setReg(on);
  return send();
}
Session& Session::atSig(bool on) {
  dev_.setAT(on);
  return send();
}

Session& Session::game(uint32_t betN, uint32_t payN) {
  bet(betN);
  wait(100);
  if (payN > 0) pay(payN);
  // If GapMs is 4000 and exceeds kLatePayoutMs, the pause is 4100 ms.
  return wait(std::max<int64_t>(kLatePayoutMs, m_->Set.GapMs) + 100);
}

Session& Session::games(int n, uint32_t betN, uint32_t payN) {
  for (int i = 0; i < n; i++) game(betN, payN);
  return *this;
}

std::vector<Event> Session::takeEvents() {
  // A moved-from vector has unspecified contents, so clear() is what guarantees an empty list.
  std::vector<Event> ev = std::move(m_->Events);
  m_->Events.clear();
  return ev;
}

}  // namespace kvr::testkit
