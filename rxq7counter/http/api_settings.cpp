// /api/settings: one machine's settings; a POST changes them.
#include <mutex>

#include "app/app.h"
#include "base/jsonio.h"
#include "engine/machine.h"
#include "http/http.h"

namespace kvr {

namespace {

void handleSettings(Ctx& c) {
  App& a = c.app;
  int i = machineIdx(c.req);
  // Held from the change through the answer, so a POST is answered with the settings exactly as it
  // left them; a refused body gets the error text instead.
  AppLock lk(a.mu);
  Slot& s = a.slot(i);
  if (c.isPost()) {
    if (std::string err = s.applySettingsBody(c.body); !err.empty()) return httpErr(c.res, err);
  }
  writeJSON(c.res, nlohmann::ordered_json(s.Set));
}

}  // namespace

void addSettingsRoutes(Routes& r) { r.add("/api/settings", handleSettings, 256 * 1024); }

}  // namespace kvr
