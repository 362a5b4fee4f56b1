/*
 * Joins what the engine counted with what the application knows: link state, configuration and
 * ranking. Both functions read under one hold of the application lock, so the parts of a snapshot
 * belong to the same moment. Slots and connection settings are matched by an index from 0, while
 * the info object numbers machines from 1.
 */
#include "app/snapshots.h"

#include "app/app.h"
#include "app/first_count.h"
#include "base/version.h"
#include "link/conn.h"
#include "rank/state.h"

namespace kvr {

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
  // Covers all kMachines slots, whatever MachineCount says.
  for (int i = 0; i < kMachines; i++) {
    const Conn& c = a.slot(i).conn();
    const ConnCfg& cc = a.cfg.Conns[i];
    json cfg = json::object();
    cfg["port"] = cc.Port;
    cfg["auto"] = cc.Auto;
    cfg["demo"] = cc.Demo;
    cfg["demoSpeed"] = cc.DemoSpeed;
    // Left out at 0, so a missing key means 0.
    if (cc.DemoSetting != 0) cfg["demoSetting"] = cc.DemoSetting;
    cfg["ble"] = cc.BLE;
    json o = json::object();
    o["m"] = i + 1;
    o["status"] = c.Status;
    o["err"] = c.Err;
    o["cfg"] = std::move(cfg);
    o["ble"] = cc.BLE;
    o["sn"] = c.SN;
    o["serial"] = c.Serial;
    o["lastLine"] = c.shownLineMs;  // epoch ms of the last received line, moving every few seconds
    conns.push_back(std::move(o));
  }
  json j = json::object();
  j["version"] = kAppVersion;
  j["appName"] = kAppName;
  j["machineCount"] = a.cfg.MachineCount;
  j["conns"] = std::move(conns);
  // The port being served wins once it is above 0; until then the configured one is shown.
  j["httpPort"] = a.servingPort > 0 ? a.servingPort : a.cfg.HTTPPort;
  j["consoleLayout"] = a.cfg.ConsoleLayout;
  j["welcome"] = welcomeDueLocked(a);  // nothing was ever counted here: the console's first start
  j["dataDir"] = a.dir;
  j["layoutVer"] = a.feed.layoutVer;
  return j;
}

}  // namespace kvr
