// The device endpoints: /api/cmd (machine and link commands), /api/monitor (the receive monitor,
// with what the core sent on request)
// and /api/ports (the candidate serial devices).
#include <string>

#include "app/app.h"
#include "app/clearing_snapshot.h"
#include "app/link_control.h"
#include "app/slot.h"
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

// The device commands of /api/cmd and the letter each sends.
const char* deviceLetter(const std::string& cmd) {
  if (cmd == "devSend") return "S";
  if (cmd == "devClear") return "R";
  if (cmd == "devVer") return "V";
  return nullptr;
}

// The commands that clear the machine's counts: an automatic snapshot is written first.
bool clearsCounts(const std::string& cmd) { return cmd == "reset" || cmd == "resetKeepCycle"; }

void clearingCmd(Ctx& c, int i, const MachineCmd& cmd) {
  App& a = c.app;
  auto snap = clearWithSnapshot(a, i, [&](Slot& s) REQUIRES(appLock) { s.runCommand(cmd); });
  if (!snap.ok()) {
    AppLock lk(a.mu);
    a.slot(i).changedLocked();  // announced whatever the outcome, as every command
    return httpErr(c.res, snap.err);
  }
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}, {"snapshot", snap.value}});
}

void apiCmd(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  auto j = jsonio::parse(c.body);
  cmdReq r;
  if (!j.ok()) return httpErr(c.res, "リクエストが正しくありません");
  jsonio::Decoder d(j.value);
  decodeFields(d, r);
  if (!d.err().empty() || r.M < 1 || r.M > kMachines) return httpErr(c.res, "リクエストが正しくありません");
  App& a = c.app;
  const int i = static_cast<int>(r.M - 1);
  if (clearsCounts(r.Cmd)) return clearingCmd(c, i, MachineCmd{r.Cmd, r.ClearRec, r.KeepCycle, r.KeepTenjo});
  Slot& s = a.slot(i);
  std::string err;
  if (const char* letter = deviceLetter(r.Cmd)) {
    // Written without the lock: a board that does not take the bytes holds only this request.
    err = sendDevice(a, s, letter);
    AppLock lk(a.mu);
    s.changedLocked();
  } else {
    AppLock lk(a.mu);
    if (r.Cmd == "connect") {
      connStart(a, s);
    } else if (r.Cmd == "disconnect") {
      connStop(a, s);
    } else if (bool was = s.St.Running;
               s.runCommand(MachineCmd{r.Cmd, r.ClearRec, r.KeepCycle, r.KeepTenjo})) {
      // counted, unsaved and announced by the slot; a start or stop is offered to OBS's actions
      if (s.St.Running != was) a.obs.counting(s.number(), s.St.Running);
    } else {
      err = "不明なコマンドです";
    }
    // Every command announces its machine, whatever the outcome (the machine commands did).
    if (r.Cmd == "connect" || r.Cmd == "disconnect" || !err.empty()) s.changedLocked();
  }
  if (!err.empty()) return httpErr(c.res, err);
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}});
}

// The received lines, oldest first; with sent=1 what the core sent to the board too, after its
// mark (readers that know only received lines keep getting only those).
void apiMonitor(Ctx& c) {
  int i = machineIdx(c.req);
  const bool withSent = c.req.get_param_value("sent") == "1";
  AppLock lk(c.app.mu);
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& l : c.app.slot(i).conn().monitor) {
    if (withSent || !isSentEntry(l)) j.push_back(l);
  }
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
