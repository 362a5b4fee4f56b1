// The browser's Bluetooth relay: /api/ble/open, /api/ble/xfer, /api/ble/close. The console page
// holds the Web Bluetooth link to the board and relays its bytes through these; the core's side
// is the machine's relay port (ble_port.h). Bodies are JSON {"m": 1...4, "rx": text}; POST only.
#include "base/jsonio.h"
#include "app/app.h"
#include "http/http.h"
#include "app/ble_loop.h"

namespace kvr {

namespace {

constexpr const char* kBadRequest = "リクエストが正しくありません";
// The page relays what arrived within 100 ms; this leaves room for a page that caught up after
// a pause without letting one request grow the receive queue without bound.
constexpr size_t kBleBodyMax = 64 * 1024;

struct bleReq {
  int64_t m = 0;
  std::string rx;
};

void decodeFields(jsonio::Decoder& d, bleReq& r) { d.field("m", r.m).field("rx", r.rx); }

// The machine index of a well-formed body, or -1 after answering 400 "リクエストが正しくありません".
int parseReq(Ctx& c, bleReq& r) {
  if (!jsonio::decodeText(c.body, r).empty() || r.m < 1 || r.m > kMachines) {
    httpErr(c.res, kBadRequest);
    return -1;
  }
  return static_cast<int>(r.m - 1);
}

// Common frame of the three endpoints: POST only, then the body.
template <class F>
Handler relayRoute(F f) {
  return [f](Ctx& c) {
    if (!c.isPost()) return plainErr(c.res, 405, "POST only");
    bleReq r;
    int i = parseReq(c, r);
    if (i < 0) return;
    f(c, i, r);
  };
}

nlohmann::ordered_json okTrue() {
  nlohmann::ordered_json j;
  j["ok"] = true;
  return j;
}

}  // namespace

void addBleRoutes(Routes& routes) {
  routes.add("/api/ble/open", relayRoute([](Ctx& c, int i, bleReq&) {
               std::string err = bleOpen(c.app, c.app.slot(i));
               if (!err.empty()) return httpErr(c.res, err);
               writeJSON(c.res, okTrue());
             }),
             kBleBodyMax);
  routes.add("/api/ble/xfer", relayRoute([](Ctx& c, int i, bleReq& r) {
               auto x = bleXfer(c.app, c.app.slot(i), std::move(r.rx));
               // A chunk the core could not queue is answered as an error, so the page keeps
               // the text and sends it again instead of losing part of a line.
               if (!x.ok()) return httpErr(c.res, x.err);
               nlohmann::ordered_json j;
               j["open"] = x.value.has_value();
               if (x.value) j["tx"] = *x.value;
               writeJSON(c.res, j);
             }),
             kBleBodyMax);
  routes.add("/api/ble/close", relayRoute([](Ctx& c, int i, bleReq&) {
               bleClose(c.app, c.app.slot(i));
               writeJSON(c.res, okTrue());
             }),
             kBleBodyMax);
}

}  // namespace kvr
