// /api/events: the server-sent event stream every page reads.
//
// The response is a chunked content provider; the provider runs on the server's worker thread
// that holds the connection, one step of the stream loop (StreamPump) per call. Each pass reads
// the application under its lock in one block (copies of what changed), releases it, then encodes
// and writes. The client's wake-up queue is registered before the first pass and removed when the
// response is released, whatever ended it.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/jsonio.h"
#include "http/http.h"
#include "live/stream_message.h"
#include "live/stream_pump.h"

namespace kvr {

namespace {

using OJson = nlohmann::ordered_json;

// Every open stream holds a worker thread for as long as it lives; the rest of the pool stays for
// ordinary requests (connections without a request in progress hold no worker at all).
constexpr size_t kMaxStreams = kWorkerThreads - 32;
constexpr const char* kTooManyStreams = "too many event streams";

struct Session {
  App& app;
  std::shared_ptr<wakeQ> wake;
  StreamClient client;
};

// One pass: under the lock, what changed of the four machines, the new events and the info
// object; after it, the framed text (empty when nothing is new).
std::string pass(Session& s) {
  App& a = s.app;
  std::vector<DataCopy> copies;
  std::vector<evMsg> events;
  std::string info;  // the info text when it changed for this client
  {
    AppLock lk(a.mu);
    for (int i = 0; i < kMachines; i++) {
      Slot& sl = a.slot(i);
      const Conn& cn = sl.conn();
      auto c = dataForClientLocked(
          s.client.sent[i], i, sl.machine(), sl.ver(), a.streamCache, [&]() REQUIRES(appLock) { return statsLocked(a, sl); },
          a.streamCache.connTextLocked(i, cn.Status, cn.Err, cn.SN, cn.Serial, cn.BLE));
      if (c) copies.push_back(std::move(*c));
    }
    s.client.takeEvents(a.evq, [&](const evMsg& e) { events.push_back(e); });
    const std::string& text = a.streamCache.infoTextLocked([&]() REQUIRES(appLock) { return infoLocked(a); },
                                                           s.client.lastInfo.empty());
    if (s.client.infoChanged(text)) info = text;
  }
  std::string out;
  if (!info.empty()) out += sseFrame("info", info);
  for (const auto& c : copies) {
    out += "event: data\ndata: ";
    out += dataMsgText(c);
    out += "\n\n";
  }
  for (const auto& e : events) out += sseFrame("alarm", jsonio::encode(OJson(e)));
  return out;
}

void handleEvents(Ctx& c) {
  App& a = c.app;
  auto s = std::make_shared<Session>(Session{a, std::make_shared<wakeQ>(), {}});
  {
    AppLock lk(a.mu);
    if (a.clients.size() >= kMaxStreams) {
      // A page retries a refused stream; its connection should not stay behind it.
      c.res.set_header("Connection", "close");
      return plainErr(c.res, 503, kTooManyStreams);
    }
    a.clients.insert(s->wake);
    s->client.lastSeq = a.evSeq;  // a new client receives no old events
  }
  c.res.set_header("Cache-Control", "no-store");
  c.res.set_header("Connection", "keep-alive");

  // Made on the worker thread by the provider's first call; only the provider uses it. The sink
  // of the current call is what the pump writes to.
  auto pump = std::make_shared<std::unique_ptr<StreamPump>>();
  auto sinkNow = std::make_shared<httplib::DataSink*>(nullptr);
  std::stop_token quit = a.quit.get_token();
  c.res.set_chunked_content_provider(
      "text/event-stream",
      [s, pump, sinkNow, quit](size_t, httplib::DataSink& sink) {
        *sinkNow = &sink;
        if (!*pump) {
          StreamIo io;
          io.pass = [s] { return pass(*s); };
          io.write = [sinkNow](const std::string& text) {
            return (*sinkNow)->write(text.data(), text.size());
          };
          io.alive = [sinkNow, quit] {
            return !quit.stop_requested() && (*sinkNow)->is_writable();
          };
          io.wait = [s, quit](StreamIo::TimePoint until) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() < 1) left = std::chrono::milliseconds(1);
            return s->wake->wait(quit, left);
          };
          io.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
          *pump = std::make_unique<StreamPump>(std::move(io));
        }
        return (*pump)->step();
      },
      [s](bool) {
        AppLock lk(s->app.mu);
        s->app.clients.erase(s->wake);
      });
}

}  // namespace

void addEventRoutes(Routes& r) { r.add("/api/events", handleEvents); }

}  // namespace kvr
