/*
 * Turns a connection into the JSON that pages receive and keeps its bounded monitor, where sent
 * bytes take the same path as received lines and differ only by a mark after the time stamp.
 */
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
  j["lastLine"] = c.shownLineMs;
}

void pushMonitor(Conn& c, std::string_view line) {
  auto& mon = c.monitor;
  std::string entry = localTimeText(wallClockMs(), TimeFmt::ClockMs);
  entry += ' ';
  entry += line;
  mon.push_back(std::move(entry));
  while (mon.size() > kMonitorMax) mon.pop_front();
}

void pushMonitorSent(Conn& c, std::string_view bytes) {
  std::string line = kMonitorSentMark;
  line += bytes;
  pushMonitor(c, line);
}

bool isSentEntry(std::string_view entry) {
  constexpr size_t kStampLen = 13;  // "hh:mm:ss.mmm "
  return entry.size() > kStampLen && entry.substr(kStampLen).starts_with(kMonitorSentMark);
}

bool noteLineReceived(Conn& c, int64_t ms) {
  c.lastLineMs = ms;
  // With 1000 shown, a line at 5999 returns false and one at 6000 moves the shown time.
  if (c.shownLineMs != 0 && ms - c.shownLineMs < kLineShownStepMs) return false;
  c.shownLineMs = ms;
  return true;
}

}  // namespace kvr
