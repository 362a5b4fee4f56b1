#include "rank/register.h"

#include "rank/digest.h"

namespace kvr {

namespace {

using Json = nlohmann::json;
using R = Result<Registration>;

// The links of a user object's "links" member; a value that is not text counts as empty.
Links linksOf(const Json& links) {
  auto text = [&](const char* key) {
    auto it = links.find(key);
    return it != links.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  return Links{text("stream"), text("x"), text("instagram"), text("tiktok"), text("youtube")};
}

}  // namespace

R registerExchange(const RankServer& server, const std::string& token, const BoardLogin& board,
                   const Profile& profile, const BoardRequest& askBoard) {
  if (!board.cert || !board.pub.valid()) return R::fail(kRankNoDevice);
  const std::string certHex = board.cert->wireHex();
  const std::string& base = server.base;

  // 1. The challenge.
  Json ans;
  apiError e = rankCall(base, "GET", "/api/v1/challenge", "", nullptr, &ans);
  if (!e.ok()) return R::fail(e.msg);
  auto ch = challengeFrom(ans);
  if (!ch.ok()) return R::fail(ch.err);

  // 2. The board signs; a signature its own key does not confirm is never sent on.
  Digest d = loginDigest(server.origin, ch.value.Bytes);
  auto reply = askBoard("#AUTH," + hexEncode(d, true), "$AUTH,", kDeviceSignTimeout);
  if (!reply.ok()) return R::fail(reply.err);
  std::string sig = reply.value.substr(6);
  while (!sig.empty() && (sig.back() == ' ' || sig.back() == '\t')) sig.pop_back();
  if (!verifyLoginSig(board.pub, d, sig)) return R::fail(kRankSigFailed);

  // 3. The login, authorised with the token stored so far.
  LoginReq lr{certHex, board.sn, ch.value.Text, sig, profile};
  nlohmann::ordered_json body = lr;
  LoginAns login;
  e = rankCallInto(base, "POST", "/api/v1/device/login", token, &body, login);
  if (!e.ok()) return R::fail(e.msg);

  // 4. The new token; without one there is nothing to be registered with.
  Registration done;
  done.token = login.Token.empty() ? token : login.Token;
  if (!validToken(done.token)) return R::fail(kRankBadAnswer);

  // 5. The profile, when the server already knows a user.
  done.user = nullptr;
  if (login.User) {
    done.user = *login.User;
    nlohmann::ordered_json pj = profile;
    MeAns me;
    e = rankCallInto(base, "POST", "/api/v1/me", done.token, &pj, me);
    if (!e.ok()) return R::fail(e.msg);
    if (me.User) done.user = *me.User;
  }

  // 6. The links the server keeps win over the ones sent.
  done.links = profile.Links;
  if (done.user.is_object()) {
    if (auto it = done.user.find("links"); it != done.user.end() && it->is_object()) {
      done.links = linksOf(*it);
    }
  }
  return R{std::move(done), ""};
}

}  // namespace kvr
