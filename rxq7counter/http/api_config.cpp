// /api/config: the application configuration; a POST changes it, stores it and wakes the streams.
#include "http/api_config.h"

#include <mutex>

#include "app/app.h"
#include "app/link_control.h"
#include "base/jsonio.h"
#include "http/http.h"

namespace kvr {

namespace {

struct ConfigReq {
  int64_t M = 0;
  bool HasConn = false;
  ConnCfg Conn;
  int64_t MachineCount = 0;
  std::string ConsoleLayout;
  int64_t HTTPPort = 0;
  bool Reconnect = false;
};

std::string decodeReq(std::string_view body, ConfigReq& r) {
  auto parsed = jsonio::parse(body);
  if (!parsed.ok()) return parsed.err;
  const auto& j = parsed.value;
  jsonio::Decoder d(j);
  if (!j.is_object()) return d.err();
  d.field("m", r.M)
      .field("machineCount", r.MachineCount)
      .field("consoleLayout", r.ConsoleLayout)
      .field("httpPort", r.HTTPPort)
      .field("reconnect", r.Reconnect);
  auto it = j.find("conn");
  if (it != j.end() && !it->is_null()) {
    // The sent object replaces the whole record: what it leaves out is false, empty or 0.
    r.Conn = ConnCfg{"", false, false, 0, false};
    d.field("conn", r.Conn);
    r.HasConn = true;
  }
  return d.err();
}

}  // namespace

std::string applyConfigBody(std::string_view body, Config& cfg, int& reconnectIdx) {
  reconnectIdx = -1;
  ConfigReq r;
  if (std::string err = decodeReq(body, r); !err.empty()) return err;
  if (r.HasConn && r.M >= 1 && r.M <= kMachines) {
    if (!(r.Conn.DemoSpeed > 0)) r.Conn.DemoSpeed = 1.0;
    if (r.Conn.DemoSpeed > kMaxDemoSpeed) r.Conn.DemoSpeed = kMaxDemoSpeed;
    if (!validDemoSetting(r.Conn.DemoSetting)) r.Conn.DemoSetting = 0;
    cfg.Conns[static_cast<size_t>(r.M - 1)] = r.Conn;
    if (r.Reconnect) reconnectIdx = static_cast<int>(r.M - 1);
  }
  if (r.MachineCount >= 1 && r.MachineCount <= kMachines) cfg.MachineCount = r.MachineCount;
  if (!r.ConsoleLayout.empty()) cfg.ConsoleLayout = r.ConsoleLayout;
  // A port the listener could never bind would keep the next start from serving at all.
  if (validPort(r.HTTPPort)) cfg.HTTPPort = r.HTTPPort;
  return "";
}

nlohmann::ordered_json configAnswer(const Config& cfg) {
  nlohmann::ordered_json j = cfg;
  j["rank"]["token"] = "";
  j["obs"] = obsCfgAnswer(cfg.Obs);
  return j;
}

namespace {

void handleConfig(Ctx& c) {
  App& a = c.app;
  AppLock lk(a.mu);
  if (c.isPost()) {
    Config next = a.cfg;
    int reconnect = -1;
    if (std::string err = applyConfigBody(c.body, next, reconnect); !err.empty())
      return httpErr(c.res, err);
    // Stored first: a configuration that could not be written is not taken either, so the
    // answer's error means nothing changed.
    Config old = std::exchange(a.cfg, std::move(next));
    if (std::string err = saveConfig(a); !err.empty()) {
      a.cfg = std::move(old);
      return httpErr(c.res, err);
    }
    if (reconnect >= 0) connStart(a, a.slot(reconnect));
    wakeClientsLocked(a);
  }
  writeJSON(c.res, configAnswer(a.cfg));
}

}  // namespace

void addConfigRoutes(Routes& r) { r.add("/api/config", handleConfig, 64 * 1024); }

}  // namespace kvr
