// The device endpoints: /api/cmd (machine and link commands), /api/monitor (the receive monitor)
// and /api/ports (the candidate serial devices).
#include <string>

#include "app/app.h"
#include "base/jsonio.h"
#include "http/http.h"
#include "link/conn.h"
#include "link/serial_port.h"

namespace kvr {

namespace {

constexpr size_t kCmdBodyMax = 64 * 1024;

struct cmdReq {
  int64_t M = 0;
  std::string Cmd;
  bool ClearRec = false;
  bool KeepCycle = false;
  bool KeepTenjo = false;
};

void decodeFields(jsonio::Decoder& d, cmdReq& r) {
  d.field("m", r.M).field("cmd", r.Cmd).field("clearRec", r.ClearRec);
  d.field("keepCycle", r.KeepCycle).field("keepTenjo", r.KeepTenjo);
}

// Runs one command on machine i; "" or the error text. Locked.
std::string runCmdLocked(App& a, int i, const cmdReq& r) {
  Machine& m = *a.ms[i];
  const std::string& c = r.Cmd;
  if (c == "start") {
    m.Start();
  } else if (c == "stop") {
    m.Stop();
  } else if (c == "toggle") {
    if (m.St.Running) m.Stop();
    else m.Start();
  } else if (c == "reset") {
    if (r.ClearRec) m.ClearRecord();
    m.ResetCarry(r.KeepCycle, r.KeepTenjo);
  } else if (c == "resetKeepCycle") {
    if (r.ClearRec) m.ClearRecord();
    m.ResetCarry(true, false);
  } else if (c == "countdownReset") {
    m.applyCountdown();
    m.clearGcd();
    m.Dirty = true;
  } else if (c == "connect") {
    connStart(a, i);
  } else if (c == "disconnect") {
    connStop(a, i);
  } else if (c == "devSend") {
    return sendDevice(a, i, "S");
  } else if (c == "devClear") {
    return sendDevice(a, i, "R");
  } else if (c == "devVer") {
    return sendDevice(a, i, "V");
  } else {
    return "unknown command";
  }
  return "";
}

void apiCmd(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  auto j = jsonio::parse(c.body);
  cmdReq r;
  if (!j.ok()) return httpErr(c.res, "bad request");
  jsonio::Decoder d(j.value);
  decodeFields(d, r);
  if (!d.err().empty() || r.M < 1 || r.M > 4) return httpErr(c.res, "bad request");
  int i = static_cast<int>(r.M - 1);
  std::lock_guard lk(c.app.mu);
  std::string err = runCmdLocked(c.app, i, r);
  changedLocked(c.app, i);  // whatever the outcome, even for an unknown command
  if (!err.empty()) return httpErr(c.res, err);
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}});
}

void apiMonitor(Ctx& c) {
  int i = machineIdx(c.req);
  std::lock_guard lk(c.app.mu);
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& l : c.app.conns[i]->monitor) j.push_back(l);
  writeJSON(c.res, j);
}

void apiPorts(Ctx& c) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& p : ListPorts()) j.push_back(p);
  writeJSON(c.res, j);
}

}  // namespace

void addDeviceRoutes(Routes& r) {
  r.add("/api/cmd", apiCmd, kCmdBodyMax);
  r.add("/api/monitor", apiMonitor, 64 * 1024);
  r.add("/api/ports", apiPorts, 64 * 1024);
}

}  // namespace kvr
