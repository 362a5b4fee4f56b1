// The ranking endpoints of the console: /api/rank/status (any method), and the changes
// /api/rank/config, /api/rank/register, /api/rank/unregister (POST only). The login token is
// never part of an answer; exchanges with the ranking server run without the application lock.
#include <mutex>
#include <string>

#include "app/app.h"
#include "base/jsonio.h"
#include "base/utf8.h"
#include "http/http.h"
#include "live/changes.h"
#include "rank/protocol.h"
#include "rank/register.h"
#include "rank/server_url.h"

namespace kvr {

namespace {

constexpr size_t kRankBodyMax = 64 * 1024;
constexpr const char* kBadRequest = "bad request";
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
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}});
}

}  // namespace

void addRankRoutes(Routes& r) {
  r.add("/api/rank/status", apiStatus, kRankBodyMax);
  r.add("/api/rank/config", apiConfig, kRankBodyMax);
  r.add("/api/rank/register", apiRegister, kRankBodyMax);
  r.add("/api/rank/unregister", apiUnregister, kRankBodyMax);
}

}  // namespace kvr
