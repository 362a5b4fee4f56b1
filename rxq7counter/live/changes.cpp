#include "live/changes.h"

#include "app/app.h"
#include "base/version.h"

namespace kvr {

void wakeQ::offer() {
  {
    MutexLock lk(m_);
    // A token already waiting was announced when it was left; the consumer will see it.
    if (token_) return;
    token_ = true;
  }
  cv_.notify_one();
}

bool wakeQ::wait(std::stop_token st, std::chrono::milliseconds max) {
  MutexLock lk(m_);
  if (!cv_.wait_for(lk, st, max, [this]() REQUIRES(m_) { return token_; })) return false;
  token_ = false;
  return true;
}

bool wakeQ::take() {
  MutexLock lk(m_);
  bool had = token_;
  token_ = false;
  return had;
}

void to_json(nlohmann::ordered_json& j, const evMsg& e) {
  j = nlohmann::ordered_json::object();
  j["m"] = e.M;
  j["ev"] = e.Ev;
  j["seq"] = e.Seq;
}

void wakeClientsLocked(App& a) {
  for (const auto& c : a.clients) c->offer();
}

Stats statsLocked(App& a, Slot& s) {
  Stats st = s.Stats();
  const Conn& c = s.conn();
  st.Connected = c.Status == kStReceiving || c.Status == kStDemo;
  const ConnCfg& cc = a.cfg.Conns[s.index()];
  st.Port = cc.Demo ? "DEMO" : cc.Port;
  rankStatsLocked(a.cfg.Rank, s.rank(), st);
  return st;
}

nlohmann::json infoLocked(App& a) {
  using nlohmann::json;
  json conns = json::array();
  for (int i = 0; i < kMachines; i++) {
    const Conn& c = a.slot(i).conn();
    const ConnCfg& cc = a.cfg.Conns[i];
    json cfg = json::object();
    cfg["port"] = cc.Port;
    cfg["auto"] = cc.Auto;
    cfg["demo"] = cc.Demo;
    cfg["demoSpeed"] = cc.DemoSpeed;
    cfg["ble"] = cc.BLE;
    json o = json::object();
    o["m"] = i + 1;
    o["status"] = c.Status;
    o["err"] = c.Err;
    o["cfg"] = std::move(cfg);
    o["ble"] = cc.BLE;
    o["sn"] = c.SN;
    o["serial"] = c.Serial;
    conns.push_back(std::move(o));
  }
  json j = json::object();
  j["version"] = kAppVersion;
  j["appName"] = kAppName;
  j["machineCount"] = a.cfg.MachineCount;
  j["conns"] = std::move(conns);
  j["httpPort"] = a.servingPort > 0 ? a.servingPort : a.cfg.HTTPPort;
  j["consoleLayout"] = a.cfg.ConsoleLayout;
  j["dataDir"] = a.dir;
  j["layoutVer"] = a.layoutVer;
  return j;
}

}  // namespace kvr
