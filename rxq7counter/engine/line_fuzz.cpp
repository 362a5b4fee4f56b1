// Feeds arbitrary text to the engine as counter lines, on a clock that moves with the input, and
// checks the counts stay consistent. The first byte picks the settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

  int64_t t = 1'700'000'000'000;
  kvr::Machine m;
  m.now = [&t] { return t; };
  m.Set = kvr::DefaultSettings();
  m.Set.IgnoreRegInBig = flags & 1;
  m.Set.GameMode = flags & 2 ? "fixed" : "auto";
  m.Set.CTEnable = flags & 4;
  m.Set.GainMode = flags & 8 ? "out" : "net";
  m.Set.ATSignal = flags & 16;
  if (flags & 32) m.Set.PinMap = {4, 5, 3};
  m.Set.GcdEnable = flags & 64;
  m.Set.GcdStart[3] = true;
  m.Set.Countdown[1] = 2;
  m.Set.CTWindow = 2;
  m.Set.CTStartNet = 4;
  m.Reset();
  m.Start();

  size_t n = 0;
  while (!in.empty()) {
    size_t nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
    // Lines may carry a leading "+ms " to move the clock; otherwise 137 ms pass.
    int64_t step = 137;
    if (line.size() > 1 && line[0] == '+') {
      step = 0;
      size_t i = 1;
      while (i < line.size() && i < 7 && line[i] >= '0' && line[i] <= '9') step = step * 10 + (line[i++] - '0');
      line.remove_prefix(i);
    }
    t += step;
    m.HandleLine(line);
    if (++n % 3 == 0) m.Tick();
    if (flags & 128 && n % 17 == 0) m.ResetCarry(true, true);

    const kvr::State& s = m.St;
    if (s.In < 0 || s.Out < 0 || s.NormalIn < 0 || s.NormalOut < 0 || s.NormalIn > s.In ||
        s.NormalOut > s.Out || s.GamesSince > s.Games || s.Points.empty() ||
        (s.Phase != "normal" && s.Phase != "big" && s.Phase != "reg")) {
      __builtin_trap();
    }
    for (size_t i = 0; i < s.History.size(); i++) {
      if (s.History[i].No != static_cast<int64_t>(i) + 1) __builtin_trap();
    }
  }
  m.Stop();
  return 0;
}
