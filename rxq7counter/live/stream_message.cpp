/*
 * Turns a machine's state into the text of stream messages and keeps the record of what each
 * client already has. dataForClientLocked runs the data path: planData compares the client's
 * record with the machine's counters, StreamCache supplies encoded texts, markSent updates the
 * record and dataCopyLocked copies the lists. dataMsgText later builds the message from that copy
 * alone, and sseFrame wraps a text for sending. The order inside dataForClientLocked matters,
 * because plan, record and copy must describe the same list lengths.
 */
#include "live/stream_message.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "base/jsonio.h"
#include "engine/machine.h"

namespace kvr {

using OJson = nlohmann::ordered_json;

DataPlan planData(const SentMachine& sent, int64_t epoch, int64_t ver, size_t histLen,
                  size_t ptLen) {
  DataPlan p;
  // The counters are compared for equality, not order, so a record left at an older counter still
  // counts as out of date.
  if (sent.sent() && sent.epoch == epoch && sent.ver == ver) return p;
  p.send = true;
  // A reset or a load raises the epoch; a shrunk list means the client's copy cannot be
  // extended: either way only the whole state is right.
  if (!sent.sent() || sent.epoch != epoch || sent.hist > histLen || sent.pts > ptLen) {
    p.full = true;
    return p;
  }
  p.histFrom = sent.hist;
  // With 50 points sent and 53 present, ptFrom is 49 and four points go out. The zero test keeps
  // the unsigned subtraction from wrapping.
  p.ptFrom = sent.pts > 0 ? sent.pts - 1 : 0;
  return p;
}

void markSent(SentMachine& sent, int64_t epoch, int64_t ver, size_t histLen, size_t ptLen) {
  sent.epoch = epoch;
  sent.ver = ver;
  sent.hist = histLen;
  sent.pts = ptLen;
}

DataCopy dataCopyLocked(const Machine& m, const DataPlan& plan, StreamCache::Texts texts,
                        std::string conn) {
  DataCopy c;
  c.m = static_cast<int>(m.ID);
  c.epoch = m.Epoch;
  c.texts = std::move(texts);
  c.conn = std::move(conn);
  c.full = plan.full;
  const auto& h = m.St.History;
  const auto& pts = m.St.Points;
  // The clamp keeps the start iterators within the lists. A start equal to the size copies
  // nothing, as when only points are new.
  size_t hf = plan.full ? 0 : std::min(plan.histFrom, h.size());
  size_t pf = plan.full ? 0 : std::min(plan.ptFrom, pts.size());
  c.history.assign(h.begin() + static_cast<ptrdiff_t>(hf), h.end());
  c.points.assign(pts.begin() + static_cast<ptrdiff_t>(pf), pts.end());
  if (plan.full) {
    c.carry = m.St.CycleCarry;
    c.carryCycle = !m.St.CarryNoCycle;
    c.carryTenjo = m.St.CarryTenjo;
  } else {
    c.histFrom = plan.histFrom;
    c.ptFrom = plan.ptFrom;
  }
  return c;
}

int64_t StreamCache::steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

StreamCache::Texts StreamCache::textsLocked(size_t i, const Machine& m, int64_t ver,
                                            const Stats& st, bool exact) {
  Ent& e = ents_.at(i);
  int64_t now = now_();
  // A null settings pointer marks an entry that was never filled, so default fields cannot pass
  // for a match.
  bool same = e.t.settings && e.epoch == m.Epoch && e.connected == st.Connected && e.port == st.Port;
  // A changed key encodes at once; a moved counter alone may wait. Texts made for counter 6 still
  // serve counter 7 after 1000 µs, but not after 20000 µs.
  if (!same || (e.t.ver != ver && (exact || now - e.madeUs >= kReuseUs))) {
    e.epoch = m.Epoch;
    e.madeUs = now;
    e.connected = st.Connected;
    e.port = st.Port;
    e.t.ver = ver;
    // New strings replace the old ones instead of being written over, so a DataCopy still being
    // encoded outside the lock keeps its own texts.
    e.t.settings = std::make_shared<const std::string>(jsonio::encode(OJson(m.Set)));
    e.t.stats = std::make_shared<const std::string>(jsonio::encode(OJson(st)));
  }
  return e.t;
}

std::optional<DataCopy> dataForClientLocked(SentMachine& sent, size_t i, const Machine& m,
                                            int64_t ver, StreamCache& cache,
                                            const std::function<Stats()>& stats,
                                            const std::string& conn, bool exact) {
  size_t hist = m.St.History.size(), pts = m.St.Points.size();
  DataPlan plan = planData(sent, m.Epoch, ver, hist, pts);
  if (!plan.send) return std::nullopt;
  // The test for a first message must come before markSent, which makes sent() true. stats() runs
  // for each message, even when the cache then reuses its texts.
  StreamCache::Texts texts = cache.textsLocked(i, m, ver, stats(), exact || !sent.sent());
  // Records texts.ver, which may be behind ver; the next planData then sees a difference and sends
  // again. The lengths are the current ones, since the lists are copied fresh.
  markSent(sent, m.Epoch, texts.ver, hist, pts);
  return dataCopyLocked(m, plan, std::move(texts), conn);
}

// The returned reference points into the cache entry, and a later call with other fields for the
// same index rewrites it. Copy the text before releasing the lock.
const std::string& StreamCache::connTextLocked(size_t i, const std::string& status,
                                               const std::string& err, const std::string& sn,
                                               uint32_t serial, bool ble, int64_t lastLine) {
  ConnEnt& e = conns_.at(i);
  // Without the made flag, a first call with empty strings and zeros would match the defaults and
  // return an empty text.
  if (!e.made || e.status != status || e.err != err || e.sn != sn || e.serial != serial ||
      e.ble != ble || e.lastLine != lastLine) {
    e.made = true;
    e.status = status;
    e.err = err;
    e.sn = sn;
    e.serial = serial;
    e.ble = ble;
    e.lastLine = lastLine;
    e.text = connJson(status, err, sn, serial, ble, lastLine);
  }
  return e.text;
}

const std::string& StreamCache::infoTextLocked(const std::function<nlohmann::json()>& build,
                                              bool exact) {
  int64_t now = now_();
  if (!exact && !infoText_.empty() && now - infoMadeUs_ < kReuseUs) return infoText_;
  // The window restarts at each build, even when the object turns out equal and the old text
  // stays.
  infoMadeUs_ = now;
  nlohmann::json info = build();
  if (infoText_.empty() || info != info_) {
    // Encoding comes before the move, which gives the object's contents away.
    infoText_ = jsonio::encode(info);
    info_ = std::move(info);
  }
  return infoText_;
}

namespace {

void appendInt(std::string& s, int64_t v) {
  // The longest int64_t, the minimum, takes 20 characters. to_chars writes no terminator, so the
  // end comes from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

void appendBool(std::string& s, bool b) { s += b ? "true" : "false"; }

}  // namespace

std::string pointsJson(const Point* first, size_t n) {
  std::string s;
  // 32 bytes per point is only a size estimate; longer numbers make the string grow.
  s.reserve(2 + n * 32);
  s += '[';
  for (size_t i = 0; i < n; i++) {
    const Point& p = first[i];
    if (i) s += ',';
    s += "{\"g\":";
    appendInt(s, p.G);
    s += ",\"d\":";
    appendInt(s, p.D);
    s += ",\"k\":";
    appendInt(s, p.K);
    s += ",\"p\":";
    appendInt(s, p.P);
    s += '}';
  }
  s += ']';
  return s;
}

std::string connJson(const std::string& status, const std::string& err, const std::string& sn,
                     uint32_t serial, bool ble, int64_t lastLine) {
  // The ordered type keeps the keys in insertion order, so these assignments fix the layout of the
  // text.
  OJson j = OJson::object();
  j["status"] = status;
  j["err"] = err;
  j["sn"] = sn;
  j["serial"] = serial;
  j["ble"] = ble;
  if (lastLine != 0) j["lastLine"] = lastLine;  // absent until a line arrived
  return jsonio::encode(j);
}

// Joins texts that are already encoded without parsing them, so settings, stats and conn must each
// be valid JSON. Missing ones become an empty object.
std::string dataMsgText(const DataCopy& c) {
  static const std::string kEmpty = "{}";
  std::string hist = jsonio::encode(tailJson(c.history, 0));
  std::string pts = pointsJson(c.points.data(), c.points.size());
  const std::string& set = c.texts.settings ? *c.texts.settings : kEmpty;
  const std::string& st = c.texts.stats ? *c.texts.stats : kEmpty;
  std::string s;
  s.reserve(200 + set.size() + st.size() + hist.size() + pts.size() + c.conn.size());
  s += "{\"m\":";
  appendInt(s, c.m);
  s += ",\"epoch\":";
  appendInt(s, c.epoch);
  s += ",\"settings\":";
  s += set;
  s += ",\"stats\":";
  s += st;
  s += ",\"history\":";
  s += hist;
  s += ",\"points\":";
  s += pts;
  s += ",\"conn\":";
  s += c.conn.empty() ? kEmpty : c.conn;
  s += ",\"full\":";
  appendBool(s, c.full);
  if (c.full && !c.carry.empty()) {
    s += ",\"carry\":";
    s += jsonio::encode(tailJson(c.carry, 0));
  }
  s += ",\"carryCycle\":";
  appendBool(s, c.full && c.carryCycle);
  s += ",\"carryTenjo\":";
  appendBool(s, c.full && c.carryTenjo);
  s += ",\"histFrom\":";
  // A full message reports 0 for both offsets and a partial one reports false for both carry
  // flags, whatever the copy holds.
  appendInt(s, c.full ? 0 : static_cast<int64_t>(c.histFrom));
  s += ",\"ptFrom\":";
  appendInt(s, c.full ? 0 : static_cast<int64_t>(c.ptFrom));
  s += '}';
  return s;
}

// json must contain no raw line break, since that would end the data line early.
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

// The text is remembered during the check itself, so a caller that gets true has to send it.
bool StreamClient::infoChanged(const std::string& infoText) {
  if (infoText == lastInfo) return false;
  lastInfo = infoText;
  return true;
}

}  // namespace kvr
