// /api/settings: one machine's settings; a POST changes them.
#include "http/api_settings.h"

#include <mutex>

#include "app/app.h"
#include "base/jsonio.h"
#include "engine/machine.h"
#include "http/http.h"

namespace kvr {

std::string updateSettingsLocked(Machine& m, std::string_view body) {
  Settings s = m.Set;
  std::string err = jsonio::decodeText(body, s);
  if (!err.empty()) return err;
  normalize(s);
  bool countdownChanged = s.Countdown != m.Set.Countdown;
  m.Set = std::move(s);
  if (countdownChanged) m.applyCountdown();
  m.Dirty = true;
  return "";
}

}  // namespace kvr

namespace kvr {

namespace {

void handleSettings(Ctx& c) {
  App& a = c.app;
  int i = machineIdx(c.req);
  std::lock_guard lk(a.mu);
  Machine& m = *a.ms[i];
  if (c.isPost()) {
    if (std::string err = updateSettingsLocked(m, c.body); !err.empty())
      return httpErr(c.res, err);
    changedLocked(a, i);
  }
  writeJSON(c.res, nlohmann::ordered_json(m.Set));
}

}  // namespace

void addSettingsRoutes(Routes& r) { r.add("/api/settings", handleSettings, 256 * 1024); }

}  // namespace kvr
