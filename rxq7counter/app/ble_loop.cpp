// The relay link of a machine: opening, exchanging and closing the browser's relay port, and the
// link task that runs the identity query and the read loop over it.
#include "app/ble_loop.h"

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/serial_loop.h"
#include "app/slot.h"
#include "link/conn.h"
#include "live/changes.h"

namespace kvr {

namespace {

// Staleness is a span of time: measured on the monotonic clock, so a wall-clock step cannot end
// a live relay or keep a dead one.
int64_t monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string bleOpen(App& a, Slot& s) {
  std::shared_ptr<BlePort> port;
  std::stop_token stop;
  {
    AppLock lk(a.mu);
    Conn& c = s.conn();
    // A demo link keeps the simulator's feed even when the BLE flag is also set.
    if (!a.cfg.Conns[s.index()].BLE || !c.BLE || c.sim || !c.cancel) return kBleNotBLE;
    if (c.ble) c.ble->Close();
    port = std::make_shared<BlePort>(monotonicMs);
    c.ble = port;
    stop = c.cancel->get_token();
  }
  App* app = &a;
  Slot* slot = &s;
  std::thread([app, slot, port, stop] { bleRun(*app, *slot, port, stop); }).detach();
  return "";
}

Result<std::optional<std::string>> bleXfer(App& a, Slot& s, std::string rx) {
  using R = Result<std::optional<std::string>>;
  std::shared_ptr<BlePort> port;
  {
    AppLock lk(a.mu);
    port = std::dynamic_pointer_cast<BlePort>(s.conn().ble);
  }
  if (!port || port->closed()) return {};
  auto r = port->Exchange(std::move(rx));
  if (r.err == kBleClosed) return {};  // closed meanwhile: the page opens a new relay
  if (!r.ok()) return R::fail(r.err);
  return {std::move(r.value), ""};
}

void bleClose(App& a, Slot& s) {
  AppLock lk(a.mu);
  if (auto& p = s.conn().ble) p->Close();
}

void bleRun(App& a, Slot& s, std::shared_ptr<BlePort> port, std::stop_token stop) {
  {
    AppLock lk(a.mu);
    Conn& c = s.conn();
    // Replaced by a newer open or stopped before this task got going: nothing to take over.
    if (c.ble != port || stop.stop_requested()) {
      port->Close();
      return;
    }
    c.port = port;
    c.idConfirmed = false;
    // A relay opened again after one ended keeps the baseline, as a serial reconnect does: hold
    // the first lines until the board has said whether it is the one last seen on this machine.
    c.holdLines = !c.SN.empty();
    c.held.clear();
    c.Status = kStConnecting;
    c.Err.clear();
    wakeClientsLocked(a);
  }
  // The identity task ends with this relay, not only when the whole link is stopped.
  std::stop_source link;
  std::stop_callback relay(stop, [&link] { link.request_stop(); });
  startIdentityTask(a, s, port, link.get_token());
  std::string err = readLoop(a, s, port, link.get_token());
  link.request_stop();
  port->Close();
  AppLock lk(a.mu);
  Conn& c = s.conn();
  if (c.port == port) {
    c.port.reset();
    c.idConfirmed = false;
    c.Status = kStBLEWait;
    if (!err.empty() && err != kBleEOF) c.Err = err;
  }
  if (c.ble == port) c.ble.reset();
  wakeClientsLocked(a);
}

}  // namespace kvr
