/*
 * Works out how much of a machine's state a client still needs and builds the JSON and
 * event-stream text that carries it. planData compares the record of the last send with the
 * current epoch, version and list lengths; markSent then updates that record, and without it the
 * same state would be planned again. The JSON builders use ordered_json, so keys appear in the
 * order they are assigned.
 */
#include "stream.h"

namespace kvr {

using OJson = nlohmann::ordered_json;

DataPlan planData(const SentMachine& sent, int64_t epoch, int64_t ver, size_t histLen,
                  size_t ptLen) {
  DataPlan p;
  if (sent.sent() && sent.epoch == epoch && sent.ver == ver) return p;
  p.send = true;
  // A reset or a load raises the epoch; a shrunk list means the client's copy cannot be
  // extended: either way only the whole state is right.
  if (!sent.sent() || sent.epoch != epoch || sent.hist > histLen || sent.pts > ptLen) {
    p.full = true;
    return p;
  }
  p.histFrom = sent.hist;
  // The last point sent goes out again: after 50 points the tail starts at index 49. With none
  // sent, the test for zero keeps the unsigned subtraction from wrapping.
  p.ptFrom = sent.pts > 0 ? sent.pts - 1 : 0;
  return p;
}

void markSent(SentMachine& sent, int64_t epoch, int64_t ver, size_t histLen, size_t ptLen) {
  sent.epoch = epoch;
  sent.ver = ver;
  sent.hist = histLen;
  sent.pts = ptLen;
}

OJson connJson(const std::string& status, const std::string& err, const std::string& sn,
               uint32_t serial, bool ble) {
  OJson j = OJson::object();
  j["status"] = status;
  j["err"] = err;
  j["sn"] = sn;
  j["serial"] = serial;
  j["ble"] = ble;
  return j;
}

OJson dataMsgJson(DataParts&& p) {
  OJson j = OJson::object();
  j["m"] = p.m;
  j["epoch"] = p.epoch;
  j["settings"] = std::move(p.settings);
  j["stats"] = std::move(p.stats);
  j["history"] = p.history.is_array() ? std::move(p.history) : OJson::array();
  j["points"] = p.points.is_array() ? std::move(p.points) : OJson::array();
  j["conn"] = std::move(p.conn);
  j["full"] = p.full;
  if (p.full && p.carry.is_array() && !p.carry.empty()) j["carry"] = std::move(p.carry);
  j["carryCycle"] = p.full && p.carryCycle;
  j["carryTenjo"] = p.full && p.carryTenjo;
  j["histFrom"] = p.full ? 0 : p.histFrom;
  j["ptFrom"] = p.full ? 0 : p.ptFrom;
  return j;
}

OJson evMsgJson(int m, const OJson& ev, int64_t seq) {
  OJson j = OJson::object();
  j["m"] = m;
  j["ev"] = ev;
  j["seq"] = seq;
  return j;
}

// The json text must hold no raw line break, since that would end the data field early.
std::string sseFrame(std::string_view name, std::string_view json) {
  std::string s;
  s.reserve(name.size() + json.size() + 17);
  s += "event: ";
  s += name;
  s += "\ndata: ";
  s += json;
  s += "\n\n";
  return s;
}

bool StreamClient::infoChanged(const std::string& infoText) {
  if (infoText == lastInfo) return false;
  lastInfo = infoText;
  return true;
}

}  // namespace kvr
