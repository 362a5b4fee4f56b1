// The HTTP frame of the core: our own route table behind one entry point, the loopback guard, the
// answer functions every endpoint uses, the page handlers and the static server over the embedded
// web folder, and Run.
//
// Adding an endpoint group: write api_<group>.cpp with
//
//   void addGroupRoutes(Routes& r) {
//     r.add("/api/thing", [](Ctx& c) {
//       if (c.req.method != "POST") return plainErr(c.res, 405, "POST only");
//       AppLock lk(c.app.mu);                 // encode under the lock ...
//       writeJSON(c.res, someJsonLocked(c.app));      // ... the network write comes after return
//     }, 64 * 1024);                                  // this endpoint's body limit
//   }
//
// declare it in http.h (below) and add one line to routes.cpp. Ctx::body holds the whole request
// body (never more than the route's limit; a longer body is refused with 413 naming the limit
// before the handler runs). A route added with addStreamed gets no body; it reads it piece by piece with
// Ctx::readBody (uploads).
//
// Route matching: a path ending in "/" matches every path below it, others match exactly, the
// longest match wins, "/" catches the rest. Routes see every method; an endpoint that accepts only
// POST checks it itself.
#pragma once

#include <cstddef>
#include <functional>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

struct App;

inline constexpr size_t kDefaultBodyMax = 1u << 20;       // 1 MiB unless a route says otherwise
// The limit of routes that keep a capped prefix of the body and drop the rest.
inline constexpr size_t kServerPayloadMax = 13u << 20;
inline constexpr const char* kBodyTooLarge = "送信データが大きすぎます";
inline constexpr int kWorkerThreads = 128;

// One request as a handler sees it.
struct Ctx {
  App& app;
  const httplib::Request& req;
  httplib::Response& res;
  // The whole body (ordinary routes). Empty for streamed routes and for requests without one.
  std::string body;
  // Streamed routes: hands the body to sink in pieces, stopping when sink returns false. Returns
  // "" when the whole body went to sink (or there is none), else the error text (too large, cut
  // off). Once only.
  std::function<std::string(const std::function<bool(std::string_view)>& sink)> readBody;

  bool isPost() const { return req.method == "POST"; }
};

using Handler = std::function<void(Ctx&)>;

struct Route {
  std::string path;
  Handler fn;
  size_t maxBody = kDefaultBodyMax;
  bool streamed = false;
};

class Routes {
 public:
  void add(std::string path, Handler fn, size_t maxBody = kDefaultBodyMax);
  void addStreamed(std::string path, Handler fn, size_t maxBody);
  // The route serving a request path, or nullptr when not even "/" is registered.
  const Route* match(std::string_view path) const;
  const std::vector<Route>& all() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// Every route of the core (routes.cpp).
void addRoutes(Routes& r);
// The groups (one file each).
void addPageRoutes(Routes& r);     // http.cpp: "/", "/editor", "/view", "/widget"
void addControlRoutes(Routes& r);  // api_control.cpp: /api/info, /api/state, /api/quit
void addFontRoutes(Routes& r);     // api_fonts.cpp: /api/fonts
void addAssetRoutes(Routes& r);    // api_assets.cpp: layouts, pictures, sounds, /img/ /bgm/ /se/
void addTallyRoutes(Routes& r);    // api_tallies.cpp: saved tallies
void addUndoRoutes(Routes& r);     // api_undo.cpp: /api/undo
void addExportRoutes(Routes& r);   // api_export.cpp: /api/export
void addDeviceRoutes(Routes& r);   // api_device.cpp: /api/cmd, /api/monitor, /api/ports
void addBleRoutes(Routes& r);      // api_ble.cpp: /api/ble/open, /api/ble/xfer, /api/ble/close
void addPresetRoutes(Routes& r);   // api_presets.cpp: /api/machines, /api/machine/*
void addEventRoutes(Routes& r);    // api_events.cpp: /api/events
void addSettingsRoutes(Routes& r); // api_settings.cpp: /api/settings
void addConfigRoutes(Routes& r);   // api_config.cpp: /api/config
void addRankRoutes(Routes& r);     // api_rank.cpp: /api/rank/*
void addObsRoutes(Routes& r);      // api_obs.cpp: /api/obs/*
void addHistoryRoutes(Routes& r);  // api_history.cpp: /api/history, /api/history/*

// --- answers
// 200 (unless the handler set another status) with the value as compact JSON and a line break;
// < > & inside strings as \u003c \u003e \u0026; Cache-Control no-store.
void writeJSON(httplib::Response& res, const nlohmann::json& v);
void writeJSON(httplib::Response& res, const nlohmann::ordered_json& v);
// The same for text already encoded with jsonio::encode (no final line break).
void writeJSONText(httplib::Response& res, std::string encoded);
// 400 {"error": msg}. The console shows msg to the user: say it in Japanese (a decoder's English
// reason behind its key path is translated here with jsonio::errorText).
void httpErr(httplib::Response& res, std::string_view msg);
// {"error": msg} with another status.
void httpErrStatus(httplib::Response& res, int status, std::string_view msg);
// A plain-text error: the message and a line break, text/plain, nosniff.
void plainErr(httplib::Response& res, int status, std::string_view msg);

// Machine index 0...3 from the query key m (missing or not 1...4: machine 1).
int machineIdx(const httplib::Request& req);

// --- the loopback guard
struct Refusal {
  int status = 0;  // 0: the request may pass
  std::string text;
};
// Host must name the loopback; below /api/ a browser's cross-site mark or a foreign Origin is
// refused for every method; elsewhere (pages, static files, pictures, sounds) those two are
// checked only for methods other than GET and HEAD.
Refusal localOnly(const httplib::Request& req);
// The host of a Host header value without its port ("[::1]:8765" → "::1"; no port: the whole).
std::string hostOfHostHeader(std::string_view host);
// True when an Origin value names a loopback host (scheme and port are not compared).
bool loopbackOrigin(std::string_view origin);

// --- the frame
// Answers one request through the table (guard first). reader is the body stream when httplib
// holds one for this request, else nullptr.
void dispatch(App& a, const Routes& routes, const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader* reader);
// The most body bytes the frame reads for a request of this method and path: its route's limit,
// 0 when no body is read for it (the answer then closes the connection). The connection gate
// times and buffers bodies by it (connections.h). hasLength: a Content-Length header is there.
size_t bodyLimitFor(const Routes& routes, std::string_view method, std::string_view path,
                    bool hasLength);
// Installs the entry point, the error handlers and the payload limit (the largest route limit).
// The workers and the connection deadlines are the server's own (GatedServer, connections.h).
void setupServer(httplib::Server& svr, App& a, const Routes& routes);

// Listens on 127.0.0.1 at the configured port, starts the automatic links, the background task
// and the ranking loop (app/rank_session.h), and serves. listening (when given) is called with the
// port once it accepts connections, before the log says so. Returns only with an error
// (listening failed or the server stopped).
[[nodiscard]] std::string Run(App& a, const std::function<void(int port)>& listening = {});

}  // namespace kvr
