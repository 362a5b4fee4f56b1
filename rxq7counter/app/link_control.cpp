#include "app/link_control.h"

#include <thread>

#include "app/app.h"
#include "app/serial_loop.h"
#include "app/slot.h"
#include "base/timetext.h"
#include "link/conn.h"
#include "engine/setting_example.h"
#include "link/demo_sim.h"

namespace kvr {

Clock wallClock() {
  return [] { return wallClockMs(); };
}

namespace {

// Demo: the simulator feeds the machine on its own clock. Lines of a simulator that is no longer
// the connection's (stopped or replaced) are dropped.
void startDemo(App& a, Slot& s, double speed, int64_t setting) REQUIRES(appLock) {
  Conn& c = s.conn();
  auto self = std::make_shared<std::weak_ptr<Sim>>();
  std::weak_ptr<App> weakApp = a.weak_from_this();
  const int i = s.index();
  auto emit = [weakApp, i, self](const std::string& line, int64_t) {
    auto app = weakApp.lock();
    if (!app) return;
    AppLock lk(app->mu);
    Slot& slot = app->slot(i);
    auto sim = self->lock();
    if (!sim || slot.conn().sim != sim) return;
    pushMonitor(slot.conn(), line);
    (void)noteLineReceived(slot.conn(), wallClockMs());  // the machine's change wakes the streams
    slot.HandleLine(line);
  };
  Sim::Env env;
  env.odds = demoOddsAt(exampleSettingTable(), static_cast<int>(setting));
  auto sim = Sim::NewSim(emit, speed, std::move(env));
  *self = sim;
  s.setClock(sim->clock());
  c.sim = sim;
  c.Status = kStDemo;
  std::thread([sim] { sim->Run(std::stop_token{}); }).detach();
}

}  // namespace

void connStart(App& a, Slot& s) {
  connStop(a, s);
  Conn& c = s.conn();
  const ConnCfg cc = a.cfg.Conns[s.index()];
  c.cancel = std::make_shared<std::stop_source>();
  c.Err.clear();
  if (cc.Demo) {
    startDemo(a, s, cc.DemoSpeed, cc.DemoSetting);
    wakeClientsLocked(a);
    return;
  }
  s.setClock(wallClock());
  c.BLE = cc.BLE;
  if (cc.BLE) {
    // The relay link begins when the browser opens it.
    c.Status = kStBLEWait;
  } else if (cc.Port.empty()) {
    c.Status = kStNone;
  } else {
    c.Status = kStConnecting;
    App* app = &a;
    Slot* slot = &s;
    std::thread([app, slot, path = cc.Port, stop = c.cancel] { serialLoop(*app, *slot, path, stop); })
        .detach();
  }
  wakeClientsLocked(a);
}

void connStop(App& a, Slot& s) {
  Conn& c = s.conn();
  if (c.cancel) {
    c.cancel->request_stop();
    c.cancel.reset();
  }
  if (c.sim) {
    c.sim->Stop();
    c.sim.reset();
    s.setClock(wallClock());
  }
  // Whatever the link was, the next line after a stop only sets a new baseline.
  s.dropBaseline();
  if (c.port) {
    c.port->Close();
    c.port.reset();
  }
  if (c.ble) {
    c.ble->Close();
    c.ble.reset();
  }
  c.idConfirmed = false;
  c.holdLines = false;
  c.held.clear();
  c.Status = kStNone;
  wakeClientsLocked(a);
}

std::string sendDevice(App& a, Slot& s, const std::string& command) {
  std::shared_ptr<Port> port;
  {
    AppLock lk(a.mu);
    Conn& c = s.conn();
    pushMonitorSent(c, command);
    if (c.sim) {
      if (command == "R") {
        // On a task of its own (the simulator's emitter takes the lock): the clear takes effect
        // between two of the simulator's counter updates, "$CLR" reaches the monitor, and the
        // report of the zeros follows it directly.
        std::shared_ptr<Sim> sim = c.sim;
        App* app = &a;
        Slot* slot = &s;
        std::thread([app, slot, sim] {
          sim->ClearAndReport([app, slot, &sim] {
            AppLock lk(app->mu);
            if (slot->conn().sim == sim) pushMonitor(slot->conn(), "$CLR");
          });
        }).detach();
      } else if (command == "V") {
        pushMonitor(c, "$VER,DEMO");
      }
      return "";
    }
    port = c.port;
  }
  if (!port) return kNotConnectedCmd;
  // A port that stops taking bytes must not hold the application: the write runs without the lock.
  auto w = port->Write(command, kSendLimit);
  return w.ok() ? "" : w.err;
}

}  // namespace kvr
