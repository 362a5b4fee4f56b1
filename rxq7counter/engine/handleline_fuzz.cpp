// Drives a machine the way the application does — counter lines, 250 ms ticks on a manual clock,
// commands, settings changes — and after every step runs the change notification's work (record
// update, statistics snapshot, event drain). Must never crash or hit undefined behaviour, and the
// chain difference through the machine's bonus index must equal one computed from scratch.
//
// Input: lines separated by '\n'. A first line starting with '{' is a settings object (decoded and
// normalised as the settings endpoint does). Then each line is one of
//   +<ms>      move the clock forward (at most 6 digits: up to 1000 s), running every tick on the way
//   !start !stop !reset !carry<c><t> !cd   commands (c, t: '0' or '1')
//   anything else: handed to HandleLine
// and after each line 40 ms pass.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/jsonio.h"
#include "engine/machine.h"

namespace {

constexpr int64_t kTick = 250;

struct Rig {
  int64_t t = 1'700'000'000'000;
  int64_t nextTick = t + kTick;
  kvr::Records rec;
  std::unique_ptr<kvr::Machine> m = kvr::NewMachine(2);
  size_t steps = 0;

  Rig() {
    m->now = [this] { return t; };
    m->Rec = &rec;
    m->Reset();
    m->Start();
  }

  void changed() {
    m->UpdateRecord();
    kvr::Stats s = m->Stats();
    // The incremental index of bonus starts must give what a walk from scratch gives.
    m->rdc.ok = false;
    const int64_t viaIndex = m->RenDiff();
    kvr::rdCache kept = m->rdc;
    m->rdc = kvr::rdCache{};
    if (m->RenDiff() != viaIndex) __builtin_trap();
    m->rdc = std::move(kept);
    // Now and then the whole snapshot as the stream would send it.
    if (++steps % 64 == 0) {
      nlohmann::ordered_json j = s;
      (void)kvr::jsonio::encode(j);
    }
    m->Events.clear();
    m->Dirty = false;
  }

  void advance(int64_t ms) {
    const int64_t until = t + ms;
    for (; nextTick <= until; nextTick += kTick) {
      t = nextTick;
      m->Tick();
      if (m->Dirty) changed();
    }
    t = until;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Rig rig;
  kvr::Machine& m = *rig.m;
  bool first = true;
  while (!in.empty()) {
    size_t nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);

    if (first && !line.empty() && line[0] == '{') {
      kvr::Settings next = m.Set;
      if (kvr::jsonio::decodeText(line, next).empty()) {
        kvr::normalize(next);
        const bool countdownChanged = next.Countdown != m.Set.Countdown;
        m.Set = std::move(next);
        if (countdownChanged) m.applyCountdown();
      }
    } else if (line.size() > 1 && line[0] == '+') {
      int64_t ms = 0;
      for (size_t i = 1; i < line.size() && i <= 6 && line[i] >= '0' && line[i] <= '9'; i++) {
        ms = ms * 10 + (line[i] - '0');
      }
      rig.advance(ms);
    } else if (line == "!start") {
      m.Start();
    } else if (line == "!stop") {
      m.Stop();
    } else if (line == "!reset") {
      m.ResetCarry(false, false);
    } else if (line.size() == 8 && line.substr(0, 6) == "!carry") {
      m.ResetCarry(line[6] == '1', line[7] == '1');
    } else if (line == "!cd") {
      m.applyCountdown();
      m.clearGcd();
    } else if (line == "!clear") {
      m.ClearRecord();
    } else {
      m.HandleLine(line);
    }
    first = false;
    rig.changed();
    rig.advance(40);
  }
  return 0;
}
