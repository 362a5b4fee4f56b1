// /api/info (the info object), /api/state (one machine's statistics, history, settings and link
// status) and /api/quit (answer, then save everything and end the process).
#include <chrono>
#include <thread>

#include "app/app.h"
#include "http/http.h"

namespace kvr {

namespace {

constexpr auto kQuitDelay = std::chrono::milliseconds(300);

void apiInfo(Ctx& c) {
  AppLock lk(c.app.mu);
  writeJSON(c.res, infoLocked(c.app));
}

void apiState(Ctx& c) {
  int i = machineIdx(c.req);
  AppLock lk(c.app.mu);
  Slot& s = c.app.slot(i);
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["stats"] = statsLocked(c.app, s);
  j["history"] = s.St.History;
  j["settings"] = s.Set;
  j["conn"] = s.conn().Status;
  writeJSON(c.res, j);
}

void apiQuit(Ctx& c) {
  if (c.req.method != "POST") return plainErr(c.res, 405, "POST only");
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}});
  App* app = &c.app;
  // Give the answer time to reach the client, then save and exit.
  std::thread([app] {
    std::this_thread::sleep_for(kQuitDelay);
    shutdownAndExit(*app, 0);
  }).detach();
}

}  // namespace

void addControlRoutes(Routes& r) {
  r.add("/api/info", apiInfo, 64 * 1024);
  r.add("/api/state", apiState, 64 * 1024);
  r.add("/api/quit", apiQuit, 64 * 1024);
}

}  // namespace kvr
