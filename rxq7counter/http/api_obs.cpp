// The streaming software's remote control: /api/obs/config (GET reads, POST stores {enabled, url,
// password, actions}; the password is answered as ""), /api/obs/status {connected, error,
// obsVersion, actionError}, /api/obs/scenes (the scene names from OBS), /api/obs/test (runs one
// action now, without an event) and /api/obs/add-source {layout, id, m, scene} (a browser source
// of an overlay). Requests to OBS run on its task (app/obs_control.h), never under the lock.
#include <string>

#include "app/app.h"
#include "app/obs_control.h"
#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/names.h"
#include "files/assets.h"
#include "http/http.h"
#include "obs/actions.h"
#include "obs/ws_url.h"

namespace kvr {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr size_t kObsBodyMax = 64 * 1024;
// An endpoint waits for OBS's answers at most this long (one request's time-out and some).
constexpr int kObsWaitMs = 12000;
constexpr const char* kOtherHost =
    "OBS が別のコンピューターにあるため追加できません（オーバーレイはこのコンピューターでだけ表示できます）";
constexpr const char* kNoLayout = "レイアウトが見つかりません";
constexpr const char* kNoWidget = "部品が見つかりません";
constexpr const char* kNeedScene = "追加先のシーンを選んでください";
constexpr const char* kBadBody = "リクエストが正しくありません";

void getConfig(Ctx& c) {
  AppLock lk(c.app.mu);
  writeJSON(c.res, obsCfgAnswer(c.app.cfg.Obs));
}

// One route serves both directions: whatever is not a POST is answered as a read.
void postConfig(Ctx& c) {
  if (!c.isPost()) return getConfig(c);
  auto j = jsonio::parse(c.body);
  if (!j.ok() || !j.value.is_object()) return httpErr(c.res, kBadBody);
  App& a = c.app;
  // Held from the copy to configure, so two posts cannot mix their changes or save in a different
  // order than they apply.
  AppLock lk(a.mu);
  // Decoded and checked on a copy, so a refused body leaves the settings in use untouched.
  ObsCfg next = a.cfg.Obs;
  // A present key replaces its field; "password" absent keeps the stored one.
  if (std::string err = jsonio::decodeInto(j.value, next); !err.empty()) return httpErr(c.res, err);
  if (std::string err = checkObsCfg(next); !err.empty()) return httpErr(c.res, err);
  // The new settings go in before saveConfig, which works from the App. If saving fails, the old
  // ones are put back and the OBS task is not told of the change.
  ObsCfg old = std::exchange(a.cfg.Obs, next);
  if (std::string err = saveConfig(a); !err.empty()) {
    a.cfg.Obs = std::move(old);
    return httpErr(c.res, err);
  }
  a.obs.configure(a.cfg.Obs);
  writeJSON(c.res, obsCfgAnswer(a.cfg.Obs));
}

void getStatus(Ctx& c) { writeJSON(c.res, obsStatusJson(c.app.obs.status())); }

void getScenes(Ctx& c) {
  // The function runs on the OBS task while this thread waits for at most kObsWaitMs. Its error
  // text comes back in the Result, where an empty text means success.
  auto r = c.app.obs.call(
      [](ObsSession& s) -> Result<json> {
        auto names = obsSceneNames(s);
        if (!names.ok()) return Result<json>::fail(names.err);
        return Result<json>{json(names.value), ""};
      },
      kObsWaitMs);
  if (!r.ok()) return httpErr(c.res, r.err);
  writeJSON(c.res, ordered_json{{"scenes", r.value}});
}

void postTest(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  auto j = jsonio::parse(c.body);
  if (!j.ok() || !j.value.is_object()) return httpErr(c.res, kBadBody);
  // The action comes from the body, so one can be tried before it is stored; the configuration is
  // neither read nor changed.
  ObsAction act;
  if (std::string err = jsonio::decodeInto(j.value, act); !err.empty()) return httpErr(c.res, err);
  if (std::string err = checkObsAction(act); !err.empty()) return httpErr(c.res, err);
  if (std::string err = c.app.obs.testAction(act, kObsWaitMs); !err.empty())
    return httpErr(c.res, err);
  writeJSON(c.res, ordered_json{{"ok", true}});
}

// An empty Id asks for the whole layout instead of one widget. Scene must not be empty. An M
// outside 1 to kMachines is not an error: the address then carries no machine.
struct AddSourceReq {
  std::string Layout;
  std::string Id;
  int64_t M = 0;
  std::string Scene;
};

void decodeFields(jsonio::Decoder& d, AddSourceReq& r) {
  d.field("layout", r.Layout).field("id", r.Id).field("m", r.M).field("scene", r.Scene);
}

struct Overlay {
  std::string name;  // of the new source
  std::string path;  // address below the core's origin
  int64_t w = 0, h = 0;
};

// Reads through double, so whole and fractional numbers both work and the fraction is dropped:
// 640.7 gives 640. A missing key or another type gives 0.
int64_t sizeOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? static_cast<int64_t>(it->get<double>()) : 0;
}

// The overlay of a layout (or of one of its widgets) as the OBS addresses dialog shows it.
Result<Overlay> overlayOf(const std::string& layoutsDir, const AddSourceReq& r) {
  // A name that cleaning would change is refused, not corrected, so the request cannot end up at a
  // layout other than the one it named.
  std::string name = cleanName(r.Layout);
  if (name.empty() || name != r.Layout) return Result<Overlay>::fail(std::string(assets::kBadLayoutName));
  std::string err;
  // The read is bounded by kMaxLayoutBytes. Any read error, like a text that is not a JSON object,
  // is answered as a layout not found.
  std::string text = readFile(assets::layoutPath(layoutsDir, name), err, assets::kMaxLayoutBytes);
  if (!err.empty()) return Result<Overlay>::fail(kNoLayout);
  auto doc = jsonio::parse(text);
  if (!doc.ok() || !doc.value.is_object()) return Result<Overlay>::fail(kNoLayout);
  Overlay o;
  // Already in the form appended to both kinds of address: M 2 gives "&m=2", M 0 gives an empty
  // text.
  std::string machine = r.M >= 1 && r.M <= kMachines ? "&m=" + std::to_string(r.M) : "";
  if (r.Id.empty()) {
    o.name = name;
    o.path = "/view?layout=" + urlPathEscape(name) + machine;
    o.w = sizeOf(doc.value, "width");
    o.h = sizeOf(doc.value, "height");
    return Result<Overlay>{o, ""};
  }
  auto ws = doc.value.find("widgets");
  if (ws == doc.value.end() || !ws->is_array()) return Result<Overlay>::fail(kNoWidget);
  for (const auto& w : *ws) {
    auto id = w.is_object() ? w.find("id") : w.end();
    // Entries that are not objects or have no text id are skipped, so one odd entry does not hide
    // the others. With duplicate ids the first wins.
    if (!w.is_object() || id == w.end() || !id->is_string() || id->get<std::string>() != r.Id) continue;
    o.name = name + " " + r.Id;
    // Layout "main", id "w1" and M 2 give "/widget?layout=main&id=w1&m=2", and the source is named
    // "main w1".
    o.path = "/widget?layout=" + urlPathEscape(name) + "&id=" + urlPathEscape(r.Id) + machine;
    o.w = sizeOf(w, "w");
    o.h = sizeOf(w, "h");
    return Result<Overlay>{o, ""};
  }
  return Result<Overlay>::fail(kNoWidget);
}

void postAddSource(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  AddSourceReq r;
  if (std::string err = jsonio::decodeText(c.body, r); !err.empty()) return httpErr(c.res, kBadBody);
  if (r.Scene.empty()) return httpErr(c.res, kNeedScene);
  App& a = c.app;
  auto url = parseWsUrl(a.obs.url());
  if (!url.ok()) return httpErr(c.res, url.err);
  if (!isThisComputer(url.value.host)) return httpErr(c.res, kOtherHost);
  auto o = overlayOf(a.layoutsDir(), r);
  if (!o.ok()) return httpErr(c.res, o.err);
  int port;
  {
    // The lock covers only this read; the layout file was read before it and OBS is asked after
    // it.
    AppLock lk(a.mu);
    port = a.servingPort;
  }
  std::string address = "http://127.0.0.1:" + std::to_string(port) + o.value.path;
  Overlay ov = o.value;
  std::string scene = r.Scene;
  // Captures by value: the function runs on the OBS task and the wait here is bounded, so it must
  // not refer to variables of this call.
  auto done = a.obs.call(
      [=](ObsSession& s) -> Result<json> {
        auto n = addBrowserSource(s, scene, ov.name, address, ov.w, ov.h);
        if (!n.ok()) return Result<json>::fail(n.err);
        return Result<json>{json{{"name", n.value}}, ""};
      },
      kObsWaitMs);
  if (!done.ok()) return httpErr(c.res, done.err);
  // The name answered is the one addBrowserSource returned, not ov.name, so the page shows what
  // the source is really called.
  writeJSON(c.res, ordered_json{{"ok", true},
                                {"name", done.value["name"]},
                                {"url", address},
                                {"width", ov.w},
                                {"height", ov.h}});
}

}  // namespace

void addObsRoutes(Routes& r) {
  r.add("/api/obs/config", postConfig, kObsBodyMax);
  r.add("/api/obs/status", getStatus, kObsBodyMax);
  r.add("/api/obs/scenes", getScenes, kObsBodyMax);
  r.add("/api/obs/test", postTest, kObsBodyMax);
  r.add("/api/obs/add-source", postAddSource, kObsBodyMax);
}

}  // namespace kvr
