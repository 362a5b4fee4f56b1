#include "app/rank_register.h"

#include <chrono>
#include <string>

#include "app/app.h"
#include "app/serial_loop.h"
#include "link/conn.h"
#include "rank/register.h"
#include "rank/server_url.h"

namespace kvr {

Result<nlohmann::json> rankRegister(App& a, int slot, const Profile& profile) {
  using R = Result<nlohmann::json>;
  // What the exchange needs, copied under the lock.
  std::string setting, token;
  BoardLogin board;
  {
    AppLock lk(a.mu);
    const Conn& c = a.slot(slot).conn();
    if (!c.idConfirmed || !c.cert || !c.pub.valid()) return R::fail(kRankNoDevice);
    setting = a.cfg.Rank.Server;
    // A stored token that could never be sent (a hand-edited file) is as good as none.
    if (validToken(a.cfg.Rank.Token)) token = a.cfg.Rank.Token;
    board = BoardLogin{c.SN, c.cert, c.pub};
  }
  auto server = rankServer(setting);
  if (!server.ok()) return R::fail(server.err);

  auto done = registerExchange(server.value, token, board, profile,
                               [&](const std::string& command, const std::string& prefix,
                                   std::chrono::milliseconds timeout) {
                                 return devRequest(a, a.slot(slot), command, prefix, timeout);
                               });
  if (!done.ok()) return R::fail(done.err);

  // Stored together, for the server it was obtained from.
  AppLock lk(a.mu);
  if (rankBaseURL(a.cfg.Rank.Server) != server.value.base) return R::fail(kRankServerChanged);
  RankCfg old = a.cfg.Rank;
  RankCfg& r = a.cfg.Rank;
  r.Token = done.value.token;
  r.Nickname = profile.Nickname;
  r.Pref = profile.Pref;
  r.Team = profile.Team;
  r.Links = done.value.links;
  r.Enabled = true;
  if (std::string err = saveConfig(a); !err.empty()) {
    a.cfg.Rank = std::move(old);
    return R::fail(err);
  }
  wakeClientsLocked(a);
  return R{std::move(done.value.user), ""};
}

}  // namespace kvr
