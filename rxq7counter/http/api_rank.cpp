// The ranking endpoints of the console and the overlay: /api/rank/status (any method); the changes
// /api/rank/config, /api/rank/register, /api/rank/unregister, /api/rank/model (POST only); the
// boards /api/rank/board (cached 60 s per server and query), the model list /api/rank/models and
// the model requests /api/rank/request (GET lists, POST sends). The login token is never part of
// an answer; exchanges with the ranking server run without the application lock, and the caches'
// own locks are never taken while it is held.
#include <initializer_list>
#include <mutex>
#include <string>

#include "app/app.h"
#include "app/rank_models.h"
#include "app/rank_register.h"
#include "base/jsonio.h"
#include "base/utf8.h"
#include "http/http.h"
#include "live/changes.h"
#include "engine/settings.h"
#include "rank/board.h"
#include "rank/models.h"
#include "rank/protocol.h"
#include "rank/server_url.h"

namespace kvr {

namespace {

constexpr size_t kRankBodyMax = 64 * 1024;
constexpr size_t kModelRequestBodyMax = 8192;
constexpr const char* kBadRequest = "リクエストが正しくありません";
constexpr const char* kNoPref = "都道府県が未登録です";
constexpr const char* kNoModel = "nomodel";  // the overlay shows its own text for it
constexpr const char* kRequestNeedsLogin = "リクエストするには、先にランキングに登録してください";
// A refusal of DELETE /api/v1/me that names the login: the server no longer knows it, so there
// is nothing left to delete there.
constexpr const char* kLoginWord = "ログイン";

// Every machine is announced: the statistics carry the ranks, which may have just gone.
void announceAllLocked(App& a) REQUIRES(appLock) {
  for (auto& s : a.slots) s->changedLocked();
}

nlohmann::ordered_json statusLocked(App& a) REQUIRES(appLock) {
  const RankCfg& r = a.cfg.Rank;
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["enabled"] = r.Enabled;
  j["server"] = rankBaseURL(r.Server);
  j["registered"] = !r.Token.empty();
  j["nickname"] = r.Nickname;
  j["pref"] = r.Pref;
  j["team"] = r.Team;
  j["links"] = r.Links;
  nlohmann::ordered_json ms = nlohmann::ordered_json::array();
  for (int i = 0; i < a.cfg.MachineCount && i < kMachines; i++) ms.push_back(a.slot(i).rank());
  j["machines"] = std::move(ms);
  return j;
}

void apiStatus(Ctx& c) {
  AppLock lk(c.app.mu);
  writeJSON(c.res, statusLocked(c.app));
}

struct configReq {
  bool Enabled = false;
  std::string Server;
};

void decodeFields(jsonio::Decoder& d, configReq& r) {
  d.field("enabled", r.Enabled).field("server", r.Server);
}

void apiConfig(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  App& a = c.app;
  auto parsed = jsonio::parse(c.body);
  if (!parsed.ok() || !parsed.value.is_object()) return httpErr(c.res, kBadRequest);
  configReq r;
  {
    AppLock lk(a.mu);
    r.Enabled = a.cfg.Rank.Enabled;
    r.Server = a.cfg.Rank.Server;
  }
  if (!jsonio::decodeInto(parsed.value, r).empty()) return httpErr(c.res, kBadRequest);
  r.Server = utf8::trimSpace(r.Server);
  if (!r.Server.empty()) {
    if (auto s = rankServer(r.Server); !s.ok()) return httpErr(c.res, s.err);
  }

  {
    AppLock lk(a.mu);
    Config old = a.cfg;
    RankCfg& rk = a.cfg.Rank;
    // A login belongs to its server: another server gets neither the token nor the sessions.
    bool moved = rankBaseURL(r.Server) != rankBaseURL(rk.Server);
    if (moved) rk.Token.clear();
    rk.Enabled = r.Enabled;
    rk.Server = r.Server;
    if (std::string err = saveConfig(a); !err.empty()) {
      a.cfg = std::move(old);
      return httpErr(c.res, err);
    }
    if (moved) {
      for (auto& s : a.slots) clearRankState(s->rank());
    }
    announceAllLocked(a);
  }
  a.rankCaches.board.clear();
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}});
}

struct registerReq {
  int64_t M = 0;
  Profile P;
};

void decodeFields(jsonio::Decoder& d, registerReq& r) {
  d.field("m", r.M)
      .field("nickname", r.P.Nickname)
      .field("pref", r.P.Pref)
      .field("team", r.P.Team)
      .field("stream", r.P.Links.Stream)
      .field("x", r.P.Links.X)
      .field("instagram", r.P.Links.Instagram)
      .field("tiktok", r.P.Links.TikTok)
      .field("youtube", r.P.Links.YouTube);
}

void apiRegister(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  auto parsed = jsonio::parse(c.body);
  registerReq r;
  if (!parsed.ok() || !parsed.value.is_object() || !jsonio::decodeInto(parsed.value, r).empty() ||
      r.M < 1 || r.M > kMachines || r.P.Pref < 0 || r.P.Pref > 47) {
    return httpErr(c.res, kBadRequest);
  }
  auto user = rankRegister(c.app, static_cast<int>(r.M - 1), r.P);
  if (!user.ok()) return httpErr(c.res, user.err);
  c.app.rankCaches.board.clear();  // another player's boards (their "me") are not ours
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["ok"] = true;
  j["user"] = user.value;
  writeJSON(c.res, j);
}

void apiUnregister(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  App& a = c.app;
  std::string setting, token;
  {
    AppLock lk(a.mu);
    setting = a.cfg.Rank.Server;
    token = a.cfg.Rank.Token;
  }
  // A token that cannot be sent (a hand-edited file) has no login behind it to delete.
  if (validToken(token)) {
    auto server = rankServer(setting);
    apiError e = server.ok() ? rankCall(server.value.base, "DELETE", "/api/v1/me", token, nullptr,
                                        nullptr)
                             : apiError{0, server.err};
    if (!e.ok() && e.msg.find(kLoginWord) == std::string::npos) return httpErr(c.res, e.msg);
  }

  {
    AppLock lk(a.mu);
    Config old = a.cfg;
    RankCfg cleared;
    cleared.Server = a.cfg.Rank.Server;
    a.cfg.Rank = std::move(cleared);
    if (std::string err = saveConfig(a); !err.empty()) {
      a.cfg = std::move(old);
      return httpErr(c.res, err);
    }
    for (auto& s : a.slots) clearRankState(s->rank());
    announceAllLocked(a);
  }
  a.rankCaches.board.clear();
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}});
}

// The metric and period of a board query, unknown values as the defaults.
std::string oneOf(const httplib::Request& req, const char* key,
                  std::initializer_list<const char*> allowed) {
  std::string v = req.has_param(key) ? req.get_param_value(key) : "";
  for (const char* a : allowed) {
    if (v == a) return v;
  }
  return *allowed.begin();
}

void apiBoard(Ctx& c) {
  App& a = c.app;
  std::string metric = oneOf(c.req, "metric", {"diff", "games", "bonus", "hamari"});
  std::string period = oneOf(c.req, "period", {"day", "month", "all"});
  std::string scope = c.req.has_param("scope") ? c.req.get_param_value("scope") : "";
  std::string setting, token;
  int64_t pref = 0;
  {
    AppLock lk(a.mu);
    setting = a.cfg.Rank.Server;
    token = a.cfg.Rank.Token;
    pref = a.cfg.Rank.Pref;
  }
  std::string model;
  if (scope == "pref") {
    if (pref < 1 || pref > 47) return httpErr(c.res, kNoPref);
  } else if (scope == "team" || scope == "prefvs") {
    // as it is
  } else if (scope == "mymodel") {
    model = currentModel(a, machineIdx(c.req));
    if (model.empty()) return httpErr(c.res, kNoModel);
    scope = "model";
  } else {
    scope = "all";
  }
  auto server = rankServer(setting);
  if (!server.ok()) return httpErr(c.res, server.err);
  if (!token.empty() && !validToken(token)) token.clear();
  const std::string& base = server.value.base;
  std::string query = rankingQuery(metric, period, scope, pref, model);
  BoardCache::Entry e = a.rankCaches.board.get(base + "\n" + query, [&]() -> Result<std::string> {
    nlohmann::json ans;
    apiError err = rankCall(base, "GET", "/api/v1/ranking?" + query, token, nullptr, &ans);
    if (!err.ok()) return Result<std::string>::fail(err.msg);
    return Result<std::string>{jsonio::encode(ans), ""};
  });
  if (!e.err.empty()) return httpErr(c.res, e.err);
  writeJSONText(c.res, e.data);
}

void apiModels(Ctx& c) {
  App& a = c.app;
  bool fresh = c.req.has_param("fresh") && !c.req.get_param_value("fresh").empty();
  auto models = rankModels(a, fresh);
  if (!models.ok()) return httpErr(c.res, models.err);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& m : models.value) list.push_back(m);
  nlohmann::ordered_json machines = nlohmann::ordered_json::array();
  {
    AppLock lk(a.mu);
    for (int i = 0; i < a.cfg.MachineCount && i < kMachines; i++) {
      const Settings& s = a.slot(i).Set;
      nlohmann::ordered_json m = nlohmann::ordered_json::object();
      m["maker"] = s.MakerName;
      m["name"] = s.MachineName;
      m["rankModel"] = s.RankModel;
      m["resolved"] = resolveModel(models.value, s);
      machines.push_back(std::move(m));
    }
  }
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["models"] = std::move(list);
  j["machines"] = std::move(machines);
  writeJSON(c.res, j);
}

struct modelReq {
  int64_t M = 0;
  std::string Model;
};

void decodeFields(jsonio::Decoder& d, modelReq& r) { d.field("m", r.M).field("model", r.Model); }

void apiModel(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  auto parsed = jsonio::parse(c.body);
  modelReq r;
  if (!parsed.ok() || !parsed.value.is_object() || !jsonio::decodeInto(parsed.value, r).empty() ||
      r.M < 1 || r.M > kMachines || (!r.Model.empty() && !validModelID(r.Model))) {
    return httpErr(c.res, kBadRequest);
  }
  App& a = c.app;
  AppLock lk(a.mu);
  if (r.M > a.cfg.MachineCount) return httpErr(c.res, kBadRequest);
  // Saved with the machine and announced; a running session sees the new model key on the next
  // tick of the loop, ends and starts again.
  a.slot(static_cast<int>(r.M - 1)).editSettings([&](Settings& s) { s.RankModel = r.Model; }, false);
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}});
}

void apiRequest(Ctx& c) {
  App& a = c.app;
  std::string setting, token;
  {
    AppLock lk(a.mu);
    setting = a.cfg.Rank.Server;
    token = a.cfg.Rank.Token;
  }
  if (!validToken(token)) return httpErr(c.res, kRequestNeedsLogin);
  nlohmann::ordered_json body;
  if (c.isPost()) {
    auto parsed = jsonio::parse(c.body);
    ModelRequestReq r;
    if (!parsed.ok() || !parsed.value.is_object() || !jsonio::decodeInto(parsed.value, r).empty()) {
      return httpErr(c.res, kBadRequest);
    }
    body = r;
  }
  auto server = rankServer(setting);
  if (!server.ok()) return httpErr(c.res, server.err);
  nlohmann::json ans;
  apiError e = c.isPost() ? rankCall(server.value.base, "POST", "/api/v1/models/request", token,
                                     &body, &ans)
                          : rankCall(server.value.base, "GET", "/api/v1/models/request", token,
                                     nullptr, &ans);
  if (!e.ok()) return httpErr(c.res, e.msg);
  writeJSONText(c.res, jsonio::encode(ans));
}

}  // namespace

void addRankRoutes(Routes& r) {
  r.add("/api/rank/status", apiStatus, kRankBodyMax);
  r.add("/api/rank/config", apiConfig, kRankBodyMax);
  r.add("/api/rank/register", apiRegister, kRankBodyMax);
  r.add("/api/rank/unregister", apiUnregister, kRankBodyMax);
  r.add("/api/rank/board", apiBoard, kRankBodyMax);
  r.add("/api/rank/models", apiModels, kRankBodyMax);
  r.add("/api/rank/model", apiModel, kRankBodyMax);
  r.add("/api/rank/request", apiRequest, kModelRequestBodyMax);
}

}  // namespace kvr
