// Request bodies of /api/settings and /api/config: whatever the bytes, no crash, and a body that
// is refused leaves the settings or the configuration exactly as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/jsonio.h"
#include "app/slot.h"
#include "engine/machine.h"
#include "http/api_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);

  kvr::Slot m(1, nullptr, nullptr);
  kvr::machineFile f;
  f.Set = m.Set;
  f.St = m.St;
  f.St.CountdownLeft[2] = 7;
  m.load(std::move(f));
  auto before = nlohmann::ordered_json(m.Set);
  auto leftBefore = m.St.CountdownLeft;
  const int64_t ver = m.ver();
  if (!m.applySettingsBody(body).empty()) {
    if (nlohmann::ordered_json(m.Set) != before || m.St.CountdownLeft != leftBefore) std::abort();
    if (m.ver() != ver) std::abort();
  } else {
    // What was installed is already normal.
    kvr::Settings again = m.Set;
    kvr::normalize(again);
    if (nlohmann::ordered_json(again) != nlohmann::ordered_json(m.Set)) std::abort();
  }

  kvr::Config cfg = kvr::defaultConfig();
  auto cfgBefore = nlohmann::ordered_json(cfg);
  int reconnect = -2;
  std::string err = kvr::applyConfigBody(body, cfg, reconnect);
  if (!err.empty() && nlohmann::ordered_json(cfg) != cfgBefore) std::abort();
  if (cfg.MachineCount < 1 || cfg.MachineCount > kvr::kMachines || !kvr::validPort(cfg.HTTPPort)) std::abort();
  for (const auto& c : cfg.Conns) {
    if (!(c.DemoSpeed > 0) || c.DemoSpeed > kvr::kMaxDemoSpeed) std::abort();
  }
  if (reconnect < -1 || reconnect > 3) std::abort();
  (void)kvr::jsonio::encode(kvr::configAnswer(cfg));
  return 0;
}
