#include "link/conn.h"

#include "base/timetext.h"

namespace kvr {

void to_json(nlohmann::ordered_json& j, const Conn& c) {
  j = nlohmann::ordered_json::object();
  j["status"] = c.Status;
  j["err"] = c.Err;
  j["sn"] = c.SN;
  j["serial"] = c.Serial;
  j["ble"] = c.BLE;
}

void pushMonitor(Conn& c, std::string_view line) {
  auto& mon = c.monitor;
  std::string entry = localTimeText(wallClockMs(), TimeFmt::ClockMs);
  entry += ' ';
  entry += line;
  mon.push_back(std::move(entry));
  while (mon.size() > kMonitorMax) mon.pop_front();
}

}  // namespace kvr
