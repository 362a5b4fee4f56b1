// The messages of the event stream and what one client has been sent of them.
//
// A stream pass reads the application under its lock and decides, per machine, whether to send
// nothing, a full data message, or a partial one that carries only the new history entries and
// the graph's tail; the pieces are copied under the lock and encoded and written after it is
// released. Everything here is pure: it takes counters and lists and gives JSON, so it is tested
// without a server.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/machine_count.h"
#include "base/app_lock.h"
#include "engine/state.h"
#include "engine/stats.h"

namespace kvr {

struct Machine;

// What one client has been sent of one machine. Nothing sent is epoch -1.
struct SentMachine {
  int64_t epoch = -1;
  int64_t ver = 0;
  size_t hist = 0;  // history entries sent
  size_t pts = 0;   // graph points sent
  bool sent() const { return epoch >= 0; }
};

// The decision of one pass for one machine.
struct DataPlan {
  bool send = false;    // anything to send at all
  bool full = false;    // a full message (whole history, all points, carry)
  size_t histFrom = 0;  // partial: first history entry sent
  size_t ptFrom = 0;    // partial: first point sent (one before the new ones: the newest
                        // point of the graph may have changed in place)
};

// Decides what to send of a machine with the given epoch, change counter and list lengths.
DataPlan planData(const SentMachine& sent, int64_t epoch, int64_t ver, size_t histLen,
                  size_t ptLen);

// Records that the message planned for these values went out.
void markSent(SentMachine& sent, int64_t epoch, int64_t ver, size_t histLen, size_t ptLen);

// JSON array of the entries of v from index `from` on (empty when from is at or past the end).
template <class T>
nlohmann::ordered_json tailJson(const std::vector<T>& v, size_t from) {
  auto a = nlohmann::ordered_json::array();
  for (size_t i = from; i < v.size(); i++) a.push_back(v[i]);
  return a;
}

// Graph points as JSON text, the same text as their JSON form gives but written directly: a
// full message of a busy day carries tens of thousands of them.
std::string pointsJson(const Point* first, size_t n);

// The connection as a data message carries it (never the receive monitor), as JSON text.
std::string connJson(const std::string& status, const std::string& err, const std::string& sn,
                     uint32_t serial, bool ble, int64_t lastLine = 0);

// Encoded settings and statistics of the four machines, shared by all streams: the clients that
// are sent a machine's change get the same two texts, so they are encoded once per change, not
// once per client. A machine counting fast changes between the passes of two clients; texts made
// less than kReuseUs (20 ms) ago are then reused, and the client records the older change counter they
// belong to, so its next pass (already due: the newer change woke it) sends the machine again.
// Guarded by the application lock.
class StreamCache {
 public:
  static constexpr int64_t kReuseUs = 20000;
  using MicroClock = std::function<int64_t()>;  // monotonic microseconds

  explicit StreamCache(MicroClock now = steadyMicros) : now_(std::move(now)) {}

  struct Texts {
    int64_t ver = 0;  // the change counter the texts belong to
    std::shared_ptr<const std::string> settings;
    std::shared_ptr<const std::string> stats;
  };
  // The texts of machine index i at change counter ver with statistics snapshot st. The fields
  // the application fills from the connection (connected, port) can change without a machine
  // change and are part of the key, as is the epoch. exact: texts of exactly this counter (a
  // client's first message: changes before it connected never woke it, so nothing would send
  // it the newer texts).
  Texts textsLocked(size_t i, const Machine& m, int64_t ver, const Stats& st, bool exact = false)
      REQUIRES(appLock);

  // The connection text of machine index i (connJson), encoded again only when a field changed.
  const std::string& connTextLocked(size_t i, const std::string& status, const std::string& err,
                                    const std::string& sn, uint32_t serial, bool ble,
                                    int64_t lastLine = 0) REQUIRES(appLock);

  // The text of the info object: build() is asked at most once per reuse window (the object is
  // read under the lock at every pass of every client otherwise), and the text is encoded again
  // only when the object differs from the last one. An info change always wakes the streams, so
  // a pass that was given the text from just before it makes another pass after it; exact (a
  // client's first pass) always reads the object.
  const std::string& infoTextLocked(const std::function<nlohmann::json()>& build,
                                    bool exact = false)
      REQUIRES(appLock);

 private:
  struct ConnEnt {
    bool made = false;
    std::string status, err, sn;
    uint32_t serial = 0;
    bool ble = false;
    int64_t lastLine = 0;
    std::string text;
  };
  std::array<ConnEnt, kMachines> conns_{};
  nlohmann::json info_;
  std::string infoText_;
  int64_t infoMadeUs_ = 0;

  static int64_t steadyMicros();
  struct Ent {
    int64_t epoch = -1;
    int64_t madeUs = 0;
    bool connected = false;
    std::string port;
    Texts t;
  };
  MicroClock now_;
  std::array<Ent, kMachines> ents_{};
};

// One data message's pieces, copied under the application lock and encoded after it is
// released: the shared texts, and copies of only the history entries and points to be sent.
struct DataCopy {
  int m = 0;  // machine number 1..4
  int64_t epoch = 0;
  StreamCache::Texts texts;
  std::string conn;  // connJson text
  bool full = false;
  std::vector<Bonus> history;
  std::vector<Point> points;
  std::vector<CarryEnt> carry;  // full only
  bool carryCycle = false;      // full: !CarryNoCycle
  bool carryTenjo = false;      // full: CarryTenjo
  size_t histFrom = 0;
  size_t ptFrom = 0;
};

// Machine index i's message for one client, or nothing when the client is up to date: planned,
// its texts taken from the cache, its lists copied, and recorded as sent. stats gives the
// snapshot (asked only when there is a message); conn is the connection text. exact: texts of
// exactly this change counter (as for a client's first message), never the reused ones.
std::optional<DataCopy> dataForClientLocked(SentMachine& sent, size_t i, const Machine& m,
                                            int64_t ver, StreamCache& cache,
                                            const std::function<Stats()>& stats,
                                            const std::string& conn, bool exact = false)
    REQUIRES(appLock);

// Copies what the plan sends of machine m.
DataCopy dataCopyLocked(const Machine& m, const DataPlan& plan, StreamCache::Texts texts,
                        std::string conn) REQUIRES(appLock);

// The data message (`fullMsg`) as compact JSON text, keys in their fixed order.
std::string dataMsgText(const DataCopy& c);

// Server-sent-event framing: "event: <name>\ndata: <json>\n\n".
std::string sseFrame(std::string_view name, std::string_view json);
inline constexpr std::string_view kSsePing = ": ping\n\n";

// What one stream remembers between passes.
struct StreamClient {
  std::array<SentMachine, kMachines> sent{};
  int64_t lastSeq = 0;   // highest event sequence delivered (or current at connect)
  std::string lastInfo;  // text of the info object last sent

  // True (and remembered) when infoText differs from the one last sent.
  bool infoChanged(const std::string& infoText);

  // The events of queue q (elements with a `Seq` field, oldest first) newer than the last
  // delivered one, in queue order; lastSeq moves to the highest taken.
  template <class Q, class F>
  void takeEvents(const Q& q, F&& take) {
    int64_t hi = lastSeq;
    for (const auto& e : q) {
      if (e.Seq > lastSeq) {
        take(e);
        if (e.Seq > hi) hi = e.Seq;
      }
    }
    lastSeq = hi;
  }
};

}  // namespace kvr
