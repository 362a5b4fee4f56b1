// /api/events: the server-sent event stream every page reads.
//
// The response is a chunked content provider; the provider runs on the server's worker thread
// that holds the connection, one step of the stream loop (StreamPump) per call. A stream's first
// pass (the burst) is its own: it reads the live feed and the application under the lock in one
// block (passLocked, live/stream_pass.h: copies of what changed), releases it, then encodes and
// writes. After it the stream belongs to the hub (live/stream_hub.h): the hub's task, started
// with the first stream, closes one coalescing window for all streams and writes the shared chunk
// to each stream's socket itself; the stream's thread writes only what a socket did not take at
// once, and its pings, without the application lock. The stream is registered before the first
// pass and removed when the response is released, whatever ended it; its socket is let go before
// the server closes it.
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "http/connections.h"
#include "http/http.h"
#include "live/stream_hub.h"
#include "live/stream_message.h"
#include "live/stream_pass.h"
#include "live/stream_pump.h"

namespace kvr {

namespace {

// Every open stream holds a worker thread for as long as it lives; the rest of the pool stays for
// ordinary requests (connections without a request in progress hold no worker at all).
constexpr size_t kMaxStreams = kWorkerThreads - 32;
constexpr const char* kTooManyStreams = "開いている画面が多すぎます（使っていないタブや OBS のソースを閉じてください）";

// The kernel's send buffer of a stream's connection. Autotuned, it grows to megabytes, and a page
// that stops reading would go on being written to for half a minute before a write stalls; with
// this bound a write stalls after a second or two of not reading, so the hub takes the client off
// the shared path (and catches it up when it reads again), and a page that never reads again is
// let go after the server's write time-out.
constexpr int kStreamSendBuffer = 128 * 1024;

// The socket of the request's connection, as the connection gate names it (http/connections.h),
// or -1 (a server without the gate). The stream's chunks are then written to it directly (the
// server does not compress text/event-stream, so what goes on the wire is the chunk as made here).
int requestSocket(const httplib::Request& req) {
  const std::string v = req.get_header_value(kConnectionSocketHeader);
  if (v.empty() || v.size() > 9) return -1;
  int fd = 0;
  for (char ch : v) {
    if (ch < '0' || ch > '9') return -1;
    fd = fd * 10 + (ch - '0');
  }
  return fd;
}

void handleEvents(Ctx& c) {
  App& a = c.app;
  auto hc = std::make_shared<HubClient>();
  if (int fd = requestSocket(c.req); fd >= 0) {
    int n = kStreamSendBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &n, sizeof n);
    hc->attach(fd, std::chrono::seconds(CPPHTTPLIB_WRITE_TIMEOUT_SECOND));
  }
  {
    AppLock lk(a.mu);
    if (a.feed.hub->sizeLocked() >= kMaxStreams) {
      // A page retries a refused stream; its connection should not stay behind it.
      c.res.set_header("Connection", "close");
      return plainErr(c.res, 503, kTooManyStreams);
    }
    // The hub's task holds the application through its feed source.
    startHubLocked(a.feed, a.mu, std::shared_ptr<FeedSource>(a.shared_from_this(), &a.feedSource),
                   a.quit.get_token());
    a.feed.hub->addLocked(hc);
    hc->state.lastSeq = a.feed.evSeq;  // a new client receives no old events
  }
  c.res.set_header("Cache-Control", "no-store");
  c.res.set_header("Connection", "keep-alive");

  // Made on the worker thread by the provider's first call; only the provider uses it. The sink
  // of the current call is what the pump writes to.
  auto pump = std::make_shared<std::unique_ptr<StreamPump>>();
  auto sinkNow = std::make_shared<httplib::DataSink*>(nullptr);
  App* app = &a;  // lives as long as the server
  std::stop_token quit = a.quit.get_token();
  c.res.set_chunked_content_provider(
      "text/event-stream",
      [app, hc, pump, sinkNow, quit](size_t, httplib::DataSink& sink) {
        *sinkNow = &sink;
        if (!*pump) {
          StreamIo io;
          HubClient::SinkWrite sinkWrite = [sinkNow](const std::string& text) {
            return (*sinkNow)->write(text.data(), text.size());
          };
          // The first pass is the burst, the stream's own; every later one writes what the hub
          // posted and the hub could not send itself.
          io.pass = [app, hc, sinkWrite, first = true]() mutable {
            if (!first) {
              (void)hc->writePosted(sinkWrite);  // a failure ends the stream at the next look
              return std::string();
            }
            first = false;
            PassCopy p;
            {
              AppLock lk(app->mu);
              p = passLocked(app->feed, app->feedSource, hc->state, false);
              app->feed.hub->joinLocked(hc);
            }
            return passText(p);
          };
          io.write = [hc, sinkWrite](const std::string& text) { return hc->write(text, sinkWrite); };
          io.alive = [sinkNow, hc, quit] {
            return !quit.stop_requested() && !hc->gone() && (*sinkNow)->is_writable();
          };
          io.wait = [hc, quit](StreamIo::TimePoint until) { return hc->waitPosted(quit, until); };
          *pump = std::make_unique<StreamPump>(std::move(io));
        }
        return (*pump)->step();
      },
      [app, hc](bool) {
        hc->detach();  // the server closes the socket after this
        AppLock lk(app->mu);
        app->feed.hub->removeLocked(hc);
      });
}

}  // namespace

void addEventRoutes(Routes& r) { r.add("/api/events", handleEvents); }

}  // namespace kvr
