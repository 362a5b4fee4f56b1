#include "link/conn.h"

#include <thread>

#include "app/app.h"
#include "base/timetext.h"
#include "link/demo_sim.h"

namespace kvr {

void to_json(nlohmann::ordered_json& j, const Conn& c) {
  j = nlohmann::ordered_json::object();
  j["status"] = c.Status;
  j["err"] = c.Err;
  j["sn"] = c.SN;
  j["serial"] = c.Serial;
  j["ble"] = c.BLE;
}

Clock wallClock() {
  return [] { return wallClockMs(); };
}

void pushMonitor(App& a, int i, std::string_view line) {
  auto& mon = a.conns[i]->monitor;
  std::string entry = localTimeText(wallClockMs(), TimeFmt::ClockMs);
  entry += ' ';
  entry += line;
  mon.push_back(std::move(entry));
  while (mon.size() > kMonitorMax) mon.pop_front();
}

namespace {

// Demo: the simulator feeds the machine on its own clock. Lines of a simulator that is no longer
// the connection's (stopped or replaced) are dropped.
void startDemo(App& a, int i, double speed) {
  Conn& c = *a.conns[i];
  auto self = std::make_shared<std::weak_ptr<Sim>>();
  std::weak_ptr<App> weakApp = a.weak_from_this();
  auto emit = [weakApp, i, self](const std::string& line, int64_t) {
    auto app = weakApp.lock();
    if (!app) return;
    std::lock_guard lk(app->mu);
    auto sim = self->lock();
    if (!sim || app->conns[i]->sim != sim) return;
    pushMonitor(*app, i, line);
    app->ms[i]->HandleLine(line);
    changedLocked(*app, i);
  };
  auto sim = Sim::NewSim(emit, speed);
  *self = sim;
  a.ms[i]->now = sim->clock();
  c.sim = sim;
  c.Status = kStDemo;
  std::thread([sim] { sim->Run(std::stop_token{}); }).detach();
}

}  // namespace

void connStart(App& a, int i) {
  connStop(a, i);
  Conn& c = *a.conns[i];
  const ConnCfg cc = a.cfg.Conns[i];
  c.cancel = std::make_shared<std::stop_source>();
  c.Err.clear();
  if (cc.Demo) {
    startDemo(a, i, cc.DemoSpeed);
    wakeClientsLocked(a);
    return;
  }
  a.ms[i]->now = wallClock();
  c.BLE = cc.BLE;
  if (cc.BLE) {
    // The relay link begins when the browser opens it.
    c.Status = kStBLEWait;
  } else if (cc.Port.empty()) {
    c.Status = kStNone;
  } else {
    c.Status = kStConnecting;
    App* app = &a;
    std::thread([app, i, path = cc.Port, stop = c.cancel] { serialLoop(*app, i, path, stop); })
        .detach();
  }
  wakeClientsLocked(a);
}

void connStop(App& a, int i) {
  Conn& c = *a.conns[i];
  if (c.cancel) {
    c.cancel->request_stop();
    c.cancel.reset();
  }
  if (c.sim) {
    c.sim->Stop();
    c.sim.reset();
    a.ms[i]->now = wallClock();
  }
  // Whatever the link was, the next line after a stop only sets a new baseline.
  a.ms[i]->Raw = kvr::Raw{};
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

std::string sendDevice(App& a, int i, const std::string& command) {
  Conn& c = *a.conns[i];
  if (c.sim) {
    if (command == "R") {
      // On a task of its own (the simulator's emitter takes the lock): the clear takes effect
      // between two of the simulator's counter updates, "$CLR" reaches the monitor, and the
      // report of the zeros follows it directly.
      std::shared_ptr<Sim> sim = c.sim;
      App* app = &a;
      std::thread([app, i, sim] {
        sim->ClearAndReport([app, i, &sim] {
          std::lock_guard lk(app->mu);
          if (app->conns[i]->sim == sim) pushMonitor(*app, i, "$CLR");
        });
      }).detach();
    } else if (command == "V") {
      pushMonitor(a, i, "$VER,DEMO");
    }
    return "";
  }
  if (!c.port) return kNotConnectedCmd;
  auto w = c.port->Write(command);
  return w.ok() ? "" : w.err;
}

}  // namespace kvr
