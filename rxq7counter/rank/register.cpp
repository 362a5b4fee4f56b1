#include "rank/register.h"

#include <mutex>

#include "app/app.h"
#include "app/serial_loop.h"
#include "link/conn.h"
#include "rank/digest.h"
#include "rank/server_url.h"

namespace kvr {

namespace {

using Json = nlohmann::json;
using R = Result<Json>;

// The links of a user object's "links" member; a value that is not text counts as empty.
Links linksOf(const Json& links) {
  auto text = [&](const char* key) {
    auto it = links.find(key);
    return it != links.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  return Links{text("stream"), text("x"), text("instagram"), text("tiktok"), text("youtube")};
}

}  // namespace

R rankRegister(App& a, int slot, const Profile& profile) {
  // 1. What the exchange needs, copied under the lock.
  std::string setting, token, sn, certHex;
  std::shared_ptr<const Cert> cert;
  P256Key pub;
  {
    AppLock lk(a.mu);
    const Conn& c = a.slot(slot).conn();
    if (!c.idConfirmed || !c.cert || !c.pub.valid()) return R::fail(kRankNoDevice);
    setting = a.cfg.Rank.Server;
    // A stored token that could never be sent (a hand-edited file) is as good as none.
    if (validToken(a.cfg.Rank.Token)) token = a.cfg.Rank.Token;
    sn = c.SN;
    cert = c.cert;
    pub = c.pub;
  }
  certHex = cert->wireHex();
  auto server = rankServer(setting);
  if (!server.ok()) return R::fail(server.err);
  const std::string& base = server.value.base;

  // 2. The challenge.
  Json ans;
  apiError e = rankCall(base, "GET", "/api/v1/challenge", "", nullptr, &ans);
  if (!e.ok()) return R::fail(e.msg);
  auto ch = challengeFrom(ans);
  if (!ch.ok()) return R::fail(ch.err);

  // 3. The board signs; a signature its own key does not confirm is never sent on.
  Digest d = loginDigest(server.value.origin, ch.value.Bytes);
  auto reply = devRequest(a, a.slot(slot), "#AUTH," + hexEncode(d, true), "$AUTH,", kDeviceSignTimeout);
  if (!reply.ok()) return R::fail(reply.err);
  std::string sig = reply.value.substr(6);
  while (!sig.empty() && (sig.back() == ' ' || sig.back() == '\t')) sig.pop_back();
  if (!verifyLoginSig(pub, d, sig)) return R::fail(kRankSigFailed);

  // 4. The login, authorised with the token stored so far.
  LoginReq lr{certHex, sn, ch.value.Text, sig, profile};
  nlohmann::ordered_json body = lr;
  LoginAns login;
  e = rankCallInto(base, "POST", "/api/v1/device/login", token, &body, login);
  if (!e.ok()) return R::fail(e.msg);

  // 5. The new token; without one there is nothing to be registered with.
  std::string newToken = login.Token.empty() ? token : login.Token;
  if (!validToken(newToken)) return R::fail(kRankBadAnswer);

  // 6. The profile, when the server already knows a user.
  Json user = nullptr;
  if (login.User) {
    user = *login.User;
    nlohmann::ordered_json pj = profile;
    MeAns me;
    e = rankCallInto(base, "POST", "/api/v1/me", newToken, &pj, me);
    if (!e.ok()) return R::fail(e.msg);
    if (me.User) user = *me.User;
  }

  // 7. Stored together, for the server it was obtained from.
  AppLock lk(a.mu);
  if (rankBaseURL(a.cfg.Rank.Server) != base) return R::fail(kRankServerChanged);
  RankCfg old = a.cfg.Rank;
  RankCfg& r = a.cfg.Rank;
  r.Token = newToken;
  r.Nickname = profile.Nickname;
  r.Pref = profile.Pref;
  r.Team = profile.Team;
  r.Links = profile.Links;
  if (user.is_object()) {
    if (auto it = user.find("links"); it != user.end() && it->is_object()) r.Links = linksOf(*it);
  }
  r.Enabled = true;
  if (std::string err = saveConfig(a); !err.empty()) {
    a.cfg.Rank = std::move(old);
    return R::fail(err);
  }
  wakeClientsLocked(a);
  return R{std::move(user), ""};
}

}  // namespace kvr
