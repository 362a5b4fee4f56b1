#include "app/replay.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <istream>
#include <ostream>

#include "base/jsonio.h"

namespace kvr::replay {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first word of s and the rest after the blanks that follow it.
std::pair<std::string_view, std::string_view> splitWord(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && !isBlank(s[i])) i++;
  std::string_view word = s.substr(0, i);
  while (i < s.size() && isBlank(s[i])) i++;
  return {word, s.substr(i)};
}

bool parseMs(std::string_view s, int64_t& out) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out <= kMaxMs;
}

bool parseFlag(std::string_view s, bool& out) {
  if (s == "0" || s == "1") {
    out = s == "1";
    return true;
  }
  return false;
}

// a + b without overflow, capped at the largest int64.
int64_t addSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

}  // namespace

Replayer::Replayer(const Settings& initial, int64_t settleMs)
    : slot_(1, &book_, this), settleMs_(std::clamp<int64_t>(settleMs, 0, kMaxMs)) {
  AppLock lk(mu_);
  slot_.setClock([this] { return clock_; });
  slot_.editSettings(
      [&initial](Settings& s) {
        s = initial;
        normalize(s);
      },
      false);
  slot_.Reset();  // on the virtual clock, with the initial countdowns
}

std::string Replayer::overrideSettings(std::string_view json) {
  AppLock lk(mu_);
  Settings check = slot_.Set;
  if (std::string e = jsonio::decodeText(json, check); !e.empty()) return e;
  override_ = std::string(json);
  return slot_.applySettingsBody(override_);
}

void Replayer::machineChanged(int, std::vector<Event>& events) {
  for (const Event& e : events) events_.push_back(e);
}

int64_t Replayer::nextDue() const {
  const Machine& m = slot_.machine();
  int64_t due = INT64_MAX;
  if (m.prevOpen) due = std::min(due, addSat(m.lastOutAt, kLatePayoutMs));
  if (m.regPend) due = std::min(due, addSat(m.regPendAt, kRegPendMs));
  if (m.ending) due = std::min(due, addSat(addSat(m.endingAt, m.Set.TailMs), 1));
  return due;
}

void Replayer::advanceTo(int64_t t) {
  while (nextTick_ <= t) {
    // A tick changes nothing while no timer of the machine is due, so the ticks before the next
    // due time are skipped in one step; the outcome is the same as running each of them.
    const int64_t due = nextDue();
    if (due > nextTick_) {
      if (due > t) {
        nextTick_ += ((t - nextTick_) / kTickMs + 1) * kTickMs;  // the first tick after t
        return;
      }
      nextTick_ += ((due - nextTick_ + kTickMs - 1) / kTickMs) * kTickMs;  // the first at or after due
      if (nextTick_ > t) return;
    }
    clock_ = nextTick_;
    slot_.Tick();  // announced (events collected) only when it changed something
    nextTick_ += kTickMs;
  }
}

std::string Replayer::feed(std::string_view line) {
  AppLock lk(mu_);
  std::string_view s = trim(line);
  if (s.empty() || s.front() == '#') return "";
  auto [msText, text] = splitWord(s);
  int64_t t = 0;
  if (!parseMs(msText, t)) return "bad time \"" + std::string(msText.substr(0, 40)) + "\"";
  if (text.empty()) return "missing text after the time";
  if (started_ && t < lastT_) {
    return "time " + std::to_string(t) + " is before the previous entry's " + std::to_string(lastT_);
  }
  // A command is checked completely before time moves, so a skipped entry changes nothing.
  std::function<void(Slot&)> apply;
  if (text.front() == '!') {
    std::string err = command(text, apply);
    if (!err.empty()) return err;
  }
  if (!started_) {
    started_ = true;
    clock_ = t;
    nextTick_ = t + kTickMs;
    slot_.Reset();  // the count starts at the first entry's time
  }
  advanceTo(t);
  clock_ = t;
  lastT_ = t;
  if (apply) {
    apply(slot_);
  } else {
    if (!slot_.St.Running && text.rfind("$CNT,", 0) == 0) linesWhileStopped_++;
    slot_.HandleLine(text);
  }
  everRan_ = everRan_ || slot_.St.Running;
  return "";
}

std::string Replayer::command(std::string_view text, std::function<void(Slot&)>& apply) {
  auto [name, args] = splitWord(text);
  const bool bare = args.empty();
  if (name == "!start" && bare) {
    apply = [](Slot& m) REQUIRES(appLock) { m.Start(); };
  } else if (name == "!stop" && bare) {
    apply = [](Slot& m) REQUIRES(appLock) { m.Stop(); };
  } else if (name == "!reset" && bare) {
    apply = [](Slot& m) REQUIRES(appLock) { m.runCommand(MachineCmd{"reset"}); };
  } else if (name == "!baseline" && bare) {
    // The link dropped its baseline here (stopped, another board): the next line only sets one.
    apply = [](Slot& m) REQUIRES(appLock) { m.dropBaseline(); };
  } else if (name == "!countdownReset" && bare) {
    apply = [](Slot& m) REQUIRES(appLock) { m.runCommand(MachineCmd{"countdownReset"}); };
  } else if (name == "!start" || name == "!stop" || name == "!reset" || name == "!countdownReset" ||
             name == "!baseline") {
    return std::string(name) + " takes no arguments";
  } else if (name == "!resetCarry") {
    auto [a, rest] = splitWord(args);
    auto [b, extra] = splitWord(rest);
    bool keepCycle = false, keepTenjo = false;
    if (!parseFlag(a, keepCycle) || !parseFlag(b, keepTenjo) || !extra.empty()) {
      return "!resetCarry needs <keepCycle 0|1> <keepTenjo 0|1>";
    }
    apply = [keepCycle, keepTenjo](Slot& m) REQUIRES(appLock) {
      m.runCommand(MachineCmd{"reset", false, keepCycle, keepTenjo});
    };
  } else if (name == "!settings") {
    if (bare) return "!settings needs a JSON object";
    // Ticks never change the settings, so decoding now gives what decoding at t would.
    Settings next = slot_.Set;
    std::string err = jsonio::decodeText(args, next);
    if (!err.empty()) return "settings: " + err;
    apply = [body = std::string(args), over = override_](Slot& m) REQUIRES(appLock) {
      (void)m.applySettingsBody(body);
      if (!over.empty()) (void)m.applySettingsBody(over);
    };
  } else {
    return "unknown command " + std::string(name.substr(0, 40));
  }
  return "";
}

void Replayer::settle() {
  AppLock lk(mu_);
  settleLocked();
}

void Replayer::settleLocked() {
  if (started_ && !settled_) advanceTo(lastT_ + settleMs_);  // both at most kMaxMs: no overflow
  settled_ = true;
}

nlohmann::ordered_json Replayer::finish() {
  AppLock lk(mu_);
  settleLocked();
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["settings"] = slot_.Set;
  out["state"] = slot_.St;
  out["stats"] = slot_.Stats();
  out["events"] = events_;
  return out;
}

bool run(std::istream& in, const Settings& initial, int64_t settleMs, std::ostream& out,
         std::ostream& err, std::string_view overrideJson) {
  Replayer r(initial, settleMs);
  if (!overrideJson.empty()) {
    if (std::string e = r.overrideSettings(overrideJson); !e.empty()) {
      err << "override: " << e << "\n";
      return false;
    }
  }
  std::string line;
  int64_t lineNo = 0;
  while (std::getline(in, line)) {
    lineNo++;
    std::string e = r.feed(line);
    if (!e.empty()) err << "line " << lineNo << ": " << e << "\n";
  }
  if (in.bad()) return false;
  out << jsonio::encode(r.finish()) << "\n";
  if (!r.everRan() && r.linesWhileStopped() > 0) err << kNeverRan;
  return true;
}

}  // namespace kvr::replay
