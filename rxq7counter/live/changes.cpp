#include "live/changes.h"

#include "app/app.h"
#include "app/version.h"

namespace kvr {

void wakeQ::offer() {
  {
    std::lock_guard lk(m_);
    // A token already waiting was announced when it was left; the consumer will see it.
    if (token_) return;
    token_ = true;
  }
  cv_.notify_one();
}

bool wakeQ::wait(std::stop_token st, std::chrono::milliseconds max) {
  std::unique_lock lk(m_);
  if (!cv_.wait_for(lk, st, max, [this] { return token_; })) return false;
  token_ = false;
  return true;
}

bool wakeQ::take() {
  std::lock_guard lk(m_);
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

namespace {

void notifyLocked(App& a, int i, bool change) {
  Machine& m = *a.ms[i];
  a.ver[i]++;
  if (change) a.saveVer[i]++;
  // Records changed by this update (or before it, unsaved) count as a records change.
  const bool recUnsaved = a.rec && a.rec->Dirty;
  if (a.rec) a.rec->Dirty = false;
  m.UpdateRecord();
  if (a.rec) {
    if (a.rec->Dirty || (change && recUnsaved)) a.recVer++;
    a.rec->Dirty = a.rec->Dirty || recUnsaved;
  }
  for (auto& ev : m.Events) {
    a.evSeq++;
    a.evq.push_back(evMsg{i + 1, std::move(ev), a.evSeq});
  }
  m.Events.clear();
  while (a.evq.size() > kEvqMax) a.evq.pop_front();
  wakeClientsLocked(a);
}

}  // namespace

void changedLocked(App& a, int i) { notifyLocked(a, i, true); }

void republishLocked(App& a, int i) { notifyLocked(a, i, false); }

Stats statsLocked(App& a, int i) {
  Stats s = a.ms[i]->Stats();
  const Conn& c = *a.conns[i];
  s.Connected = c.Status == kStReceiving || c.Status == kStDemo;
  const ConnCfg& cc = a.cfg.Conns[i];
  s.Port = cc.Demo ? "DEMO" : cc.Port;
  rankStatsLocked(a.cfg.Rank, a.rank[i], s);
  return s;
}

nlohmann::json infoLocked(App& a) {
  using nlohmann::json;
  json conns = json::array();
  for (int i = 0; i < 4; i++) {
    const Conn& c = *a.conns[i];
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
