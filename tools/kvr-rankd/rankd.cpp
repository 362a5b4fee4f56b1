/*
 * Serves a ranking API from memory, with control paths that let a test change its behaviour. Every
 * registered HTTP method leads to dispatch(), which sends /_rankd/ paths to control() and
 * otherwise logs the request, applies a matching override or calls the handler in routes_. A
 * client gets a challenge, signs it to log in, starts a session with the token and then sends
 * signed reports, each needing the nonce from the step before; the ranking is computed from those
 * sessions on request. All of this state is guarded by mu_, which dispatch() holds while a handler
 * runs, so handlers must not lock it again.
 */
#include "rankd.h"

#include <openssl/rand.h>

#include <algorithm>
#include <thread>

#include "base/jsonio.h"
#include "rank/digest.h"
#include "rank/models.h"
#include "rxq7auth/snapshot.h"
#include "rxq7auth/crypto.h"
#include "rxq7auth/identity.h"

namespace rankd {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr auto kChallengeLife = std::chrono::minutes(5);
constexpr size_t kChallengesMax = 1000;
constexpr size_t kLogMax = 1000;
constexpr size_t kLoggedBodyMax = 64 * 1024;
constexpr size_t kTextMax = 200;

// Indexed by a user's pref: 1 is 北海道, 47 is 沖縄県, and 0 stands for none chosen.
const char* const kPrefNames[48] = {
    "",         "北海道",   "青森県",   "岩手県", "宮城県", "秋田県", "山形県", "福島県",
    "茨城県",   "栃木県",   "群馬県",   "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県",
    "富山県",   "石川県",   "福井県",   "山梨県", "長野県", "岐阜県", "静岡県", "愛知県",
    "三重県",   "滋賀県",   "京都府",   "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県",
    "島根県",   "岡山県",   "広島県",   "山口県", "徳島県", "香川県", "愛媛県", "高知県",
    "福岡県",   "佐賀県",   "長崎県",   "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};

const char* const kLinkKeys[] = {"stream", "x", "instagram", "tiktok", "youtube"};

void answer(httplib::Response& res, int status, const ojson& j) {
  res.status = status;
  res.set_content(kvr::jsonio::encode(j), "application/json; charset=utf-8");
}

void refuse(httplib::Response& res, int status, const std::string& msg) {
  answer(res, status, ojson{{"error", msg}});
}

// Gives two digits per byte, so 32 bytes become 64 characters. An empty string reports that the
// random source failed.
std::string randomHex(size_t bytes) {
  kvr::Bytes b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) return "";
  return kvr::hexEncode(b);
}

// A text member, "" when absent or of another type.
std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() || !it->is_string() ? "" : it->get<std::string>();
}

// The same, cut to what a profile field may hold.
std::string textOf(const json& j, const char* key) {
  std::string s = str(j, key);
  return s.size() > kTextMax ? s.substr(0, kTextMax) : s;
}

// Takes a profile object (login's "profile", or the body of POST /api/v1/me) into the user.
void takeProfile(const json& p, User& u) {
  // Anything but an object leaves the user as it was. An object replaces the whole profile: a body
  // with only a team blanks the nickname and the links and sets pref to 0.
  if (!p.is_object()) return;
  u.nickname = textOf(p, "nickname");
  u.team = textOf(p, "team");
  auto pref = p.find("pref");
  // The type is tested before the range, so a string or a fraction is never compared. A value such
  // as 48 becomes 0, which keeps pref a valid index into kPrefNames.
  u.pref = pref != p.end() && pref->is_number_integer() && *pref >= 0 && *pref <= 47
               ? pref->get<int64_t>()
               : 0;
  for (const char* k : kLinkKeys) u.links[k] = textOf(p, k);
}

// A JSON object of exactly n bytes (at least 12): {"pad":"xxx…"}.
std::string paddedJSON(size_t n) {
  std::string head = "{\"pad\":\"", tail = "\"}";
  if (n < head.size() + tail.size()) n = head.size() + tail.size();
  // The frame takes 8 + 2 bytes, so n = 20 gets 10 letters between them.
  return head + std::string(n - head.size() - tail.size(), 'x') + tail;
}

// The models every fresh server lists (POST /_rankd/settings {"models": [...]} replaces them).
std::vector<kvr::rankModel> defaultModels() {
  return {{"m1001", "KORVAN", "デモスロット"},
          {"m1002", "ＡＢＣ", "スーパー・ラッキー-7"},
          {"m1003", "KORVAN", "テスト機"}};
}

// The integer of a member, or fallback when absent or not an integer.
int64_t intOf(const json& j, const char* key, int64_t fallback = 0) {
  // The report handler passes the session's present value as fallback, so a report without the
  // member keeps the earlier number.
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

std::string upperHex(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The scheme must be spelled exactly "Bearer " (7 characters); any other header gives an empty
// string, which authorised() looks up like any token.
std::string bearer(const httplib::Request& req) {
  std::string a = req.get_header_value("Authorization");
  return a.starts_with("Bearer ") ? a.substr(7) : "";
}

}  // namespace

Server::Server(std::vector<std::string> origins)
    : origins_(origins.begin(), origins.end()), models_(defaultModels()) {
  // A stalled answer sleeps on its worker thread, so the pool needs enough threads for other
  // requests to go on meanwhile.
  svr_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // 1u << 20 is 1,048,576 bytes; httplib turns away a larger body before dispatch() sees it.
  svr_.set_payload_max_length(1u << 20);
  auto h = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  // The catch-all patterns bring unknown paths to dispatch() too, so they are logged and get the
  // JSON 404 instead of the library's own answer.
  svr_.Get(".*", h);
  svr_.Post(".*", h);
  svr_.Delete(".*", h);
  svr_.Put(".*", h);
  svr_.Patch(".*", h);
  addRankingRoutes();
  addSessionRoutes();
  addModelRoutes();
}

// Returns the bound port, or -1 when it can't be had. Must come before listen(), which serves the
// socket opened here.
int Server::bind(int port) {
  int p = port == 0 ? svr_.bind_to_any_port("127.0.0.1") : port;
  if (port != 0 && !svr_.bind_to_port("127.0.0.1", port)) return -1;
  if (p <= 0) return -1;
  std::lock_guard lk(mu_);
  // A login digest covers the origin text, port included, so these two can be added only once the
  // port is known. Both spellings are needed because a client may have signed either one.
  origins_.insert("http://127.0.0.1:" + std::to_string(p));
  origins_.insert("http://localhost:" + std::to_string(p));
  return p;
}

bool Server::listen() { return svr_.listen_after_bind(); }

// The key is the method, a space and the exact path, as dispatch() builds it; there are no
// patterns, and a second route with the same key replaces the first.
void Server::addRoute(const std::string& method, const std::string& path, Handler h) {
  routes_[method + " " + path] = std::move(h);
}

void Server::dispatch(const httplib::Request& req, httplib::Response& res) {
  // Control requests branch off before the log and the overrides, so they never show up in the log
  // and no mode can block the reset that would clear it.
  if (req.path.starts_with("/_rankd/")) return control(req, res);
  std::string key = req.method + " " + req.path;
  Override ov;
  bool has = false;
  {
    std::lock_guard lk(mu_);
    // Logged before any override is looked up, so a test also sees the requests that were stalled
    // or given a forced answer. The body is cut to 64 KiB.
    Request r{req.method, req.path, "", req.get_header_value("Authorization"),
              req.get_header_value("User-Agent"), req.get_header_value("Content-Type"),
              req.body.substr(0, kLoggedBodyMax), req.has_header("Expect")};
    for (const auto& [k, v] : req.params) {
      r.query += (r.query.empty() ? "" : "&") + k + "=" + v;
    }
    // When the log is full the oldest 1000 entries stay and newer requests are left out until a
    // reset.
    if (log_.size() < kLogMax) log_.push_back(std::move(r));
    // The key with the method goes first: a mode for "GET /api/v1/challenge" wins over one for the
    // bare path, and only one of them is applied and counted.
    for (const std::string& k : {key, req.path}) {
      auto it = overrides_.find(k);
      if (it == overrides_.end()) continue;
      // Copied, because the entry may be erased two lines on and is used after the lock is gone.
      ov = it->second;
      has = true;
      // With times = 2 the first match lowers it to 1 and the second to 0, which erases the entry,
      // though that request still gets the override. A times of 0 never counts down, so the mode
      // stays until it is replaced or reset.
      if (it->second.times > 0 && --it->second.times == 0) overrides_.erase(it);
      break;
    }
  }
  // Sleeps without holding mu_, or one stalled request would stop all the others and the control
  // paths.
  if (has && ov.stallMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ov.stallMs));
  // A mode without a status only delays: the request goes on to its real handler.
  if (has && ov.status > 0) {
    res.status = ov.status;
    if (!ov.location.empty()) res.set_header("Location", ov.location);
    res.set_content(ov.bodyBytes > 0 ? paddedJSON(ov.bodyBytes) : ov.body, ov.contentType);
    return;
  }
  // Held until the handler returns. This makes each handler one atomic step and keeps the User and
  // Session pointers it takes from the maps valid.
  std::lock_guard lk(mu_);
  auto it = routes_.find(key);
  if (it == routes_.end()) return refuse(res, 404, "not found");
  it->second(req, res);
}

void Server::control(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lk(mu_);
  // An empty body counts as an empty object, so GET requests and a bare reset pass the check
  // below.
  json body = json::object();
  if (!req.body.empty()) {
    auto p = kvr::jsonio::parse(req.body);
    if (!p.ok() || !p.value.is_object()) return refuse(res, 400, "bad request");
    body = p.value;
  }
  if (req.path == "/_rankd/mode" && req.method == "POST") {
    std::string ep = str(body, "endpoint");
    if (ep.empty()) return refuse(res, 400, "endpoint missing");
    Override o;
    kvr::jsonio::Decoder d(body);
    int64_t bytes = 0;
    d.field("status", o.status)
        .field("body", o.body)
        .field("contentType", o.contentType)
        .field("location", o.location)
        .field("stallMs", o.stallMs)
        .field("bodyBytes", bytes)
        .field("times", o.times);
    if (!d.err().empty()) return refuse(res, 400, d.err());
    o.stallMs = std::clamp(o.stallMs, 0, 120000);
    // Clamped while still signed: -1 becomes 0, whereas a direct cast to size_t would ask for an
    // enormous body. The upper end is 64 MiB.
    o.bodyBytes = static_cast<size_t>(std::clamp<int64_t>(bytes, 0, 64 << 20));
    // Replaces an earlier mode for the same endpoint as a whole, its remaining count included.
    overrides_[ep] = o;
    return answer(res, 200, ojson{{"ok", true}});
  }
  // Users, tokens, sessions, challenges and model requests survive a reset, so a logged-in client
  // can carry on.
  if (req.path == "/_rankd/reset" && req.method == "POST") {
    overrides_.clear();
    log_.clear();
    loginUser_ = true;
    restartReason_.clear();
    models_ = defaultModels();
    return answer(res, 200, ojson{{"ok", true}});
  }
  if (req.path == "/_rankd/settings" && req.method == "POST") {
    kvr::jsonio::Decoder d(body);
    // Decoded into a copy, so a malformed list leaves the present models in place.
    std::vector<kvr::rankModel> models = models_;
    d.field("loginUser", loginUser_).field("restart", restartReason_).field("models", models);
    if (!d.err().empty()) return refuse(res, 400, d.err());
    models_ = std::move(models);
    return answer(res, 200, ojson{{"ok", true}});
  }
  if (req.path == "/_rankd/log") {
    ojson a = ojson::array();
    for (const auto& r : log_) {
      a.push_back(ojson{{"method", r.method},
                        {"path", r.path},
                        {"query", r.query},
                        {"authorization", r.authorization},
                        {"userAgent", r.userAgent},
                        {"contentType", r.contentType},
                        {"expect", r.expectHeader},
                        {"body", r.body}});
    }
    return answer(res, 200, a);
  }
  if (req.path == "/_rankd/sessions") {
    ojson a = ojson::array();
    for (const auto& [id, x] : sessions_) {
      a.push_back(ojson{{"id", x.id},       {"sn", x.sn},         {"name", x.name},
                        {"maker", x.maker}, {"machine", x.machine}, {"model", x.model},
                        {"games", x.games}, {"hamari", x.hamari}, {"reports", x.reports},
                        {"ended", x.ended}});
    }
    return answer(res, 200, a);
  }
  if (req.path == "/_rankd/users") {
    ojson a = ojson::array();
    for (const auto& [sn, u] : users_) a.push_back(userJSON(u));
    return answer(res, 200, a);
  }
  refuse(res, 404, "not found");
}

ojson Server::userJSON(const User& u) const {
  ojson links = ojson::object();
  // Walks the fixed keys rather than the stored map, so each link is present in the answer even
  // when the user never set it.
  for (const char* k : kLinkKeys) {
    auto it = u.links.find(k);
    links[k] = it == u.links.end() ? "" : it->second;
  }
  return ojson{{"id", u.id},
               {"sn", u.sn},
               {"nickname", u.nickname},
               {"pref", u.pref},
               {"prefName", kPrefNames[u.pref >= 0 && u.pref <= 47 ? u.pref : 0]},
               {"team", u.team},
               {"links", links}};
}

// Resolves the token to its sn and that to the user. On failure the 401 is already written, so a
// caller has only to return. The pointer leads into users_ and must not be kept past the handler.
User* Server::authorised(const httplib::Request& req, httplib::Response& res) {
  auto t = tokens_.find(bearer(req));
  if (t != tokens_.end()) {
    auto u = users_.find(t->second);
    if (u != users_.end()) return &u->second;
  }
  refuse(res, 401, "ログインしてください");
  return nullptr;
}

void Server::addRankingRoutes() {
  addRoute("GET", "/api/v1/challenge", [this](const httplib::Request&, httplib::Response& res) {
    auto now = std::chrono::steady_clock::now();
    // Expired challenges go first, so the limit below counts just those that could still be used.
    std::erase_if(challenges_, [&](const auto& c) { return now - c.second > kChallengeLife; });
    if (challenges_.size() >= kChallengesMax) return refuse(res, 429, "チャレンジが多すぎます");
    std::string c = randomHex(kvr::kChallengeBytes);
    if (c.empty()) return refuse(res, 500, "乱数を得られません");
    challenges_[c] = now;
    answer(res, 200, ojson{{"challenge", c}});
  });

  // The board proves itself: its certificate's key must have signed the login digest over one
  // of this server's origins and a challenge this server issued (each challenge once).
  addRoute("POST", "/api/v1/device/login", [this](const httplib::Request& req, httplib::Response& res) {
    auto p = kvr::jsonio::parse(req.body);
    if (!p.ok() || !p.value.is_object()) return refuse(res, 400, "bad request");
    const json& b = p.value;
    std::string sn = str(b, "sn"), ch = str(b, "challenge"), sig = str(b, "sig");
    auto issued = challenges_.find(ch);
    if (ch.empty() || issued == challenges_.end() ||
        std::chrono::steady_clock::now() - issued->second > kChallengeLife) {
      return refuse(res, 400, "チャレンジが無効です");
    }
    // Spent before anything is verified, so a login that fails further down also needs a new
    // challenge.
    challenges_.erase(issued);
    kvr::Bytes certRaw, chBytes;
    if (!kvr::hexDecode(str(b, "cert"), certRaw) || !kvr::hexDecode(ch, chBytes)) {
      return refuse(res, 400, "証明書の形式が不正です");
    }
    auto cert = kvr::parseCert(certRaw);
    // The sn in the body must be the one in the certificate, because the account is found by it
    // and the signature is checked with that certificate's key.
    if (!cert.ok() || kvr::snText(cert.value.SN) != sn) {
      return refuse(res, 400, "証明書の形式が不正です");
    }
    auto key = kvr::P256Key::FromXY(cert.value.PubKey);
    if (!key.ok()) return refuse(res, 400, "証明書の鍵が不正です");
    const std::array<uint8_t, 64> pub = cert.value.PubKey;
    bool good = false;
    // The client doesn't say which origin it signed, so the digest is made for each one known, and
    // a single match is enough.
    for (const auto& origin : origins_) {
      if (kvr::verifyLoginSig(key.value, kvr::loginDigest(origin, chBytes), sig)) good = true;
    }
    if (!good) return refuse(res, 401, "署名を確認できません");

    // The first login creates the entry, recognised by its empty id. A later one finds the same
    // user and keeps its id, and its profile too unless a new one is sent.
    User& u = users_[sn];
    if (u.id.empty()) {
      u.id = "u" + std::to_string(nextUser_++);
      u.sn = sn;
    }
    // Kept for the session reports, which are verified against this key without sending the
    // certificate again.
    u.pub = pub;
    if (auto prof = b.find("profile"); prof != b.end()) takeProfile(*prof, u);
    std::string token = randomHex(32);
    if (token.empty()) return refuse(res, 500, "乱数を得られません");
    // Adds to the tokens of earlier logins, which stay valid until the user is deleted.
    tokens_[token] = sn;
    ojson a = ojson{{"token", token}};
    if (loginUser_) a["user"] = userJSON(u);
    a["needProfile"] = false;
    answer(res, 200, a);
  });

  addRoute("POST", "/api/v1/me", [this](const httplib::Request& req, httplib::Response& res) {
    User* u = authorised(req, res);
    if (!u) return;
    auto p = kvr::jsonio::parse(req.body);
    if (!p.ok() || !p.value.is_object()) return refuse(res, 400, "bad request");
    takeProfile(p.value, *u);
    answer(res, 200, ojson{{"user", userJSON(*u)}});
  });

  addRoute("DELETE", "/api/v1/me", [this](const httplib::Request& req, httplib::Response& res) {
    User* u = authorised(req, res);
    if (!u) return;
    // Copied because u dangles after the erase. Sessions are left in place; the ranking skips them
    // while no user has their sn.
    std::string sn = u->sn;
    std::erase_if(tokens_, [&](const auto& t) { return t.second == sn; });
    users_.erase(sn);
    answer(res, 200, ojson{{"ok", true}});
  });
}

// Any other name falls through to diff, so the ranking handler checks the metric before it gets
// here.
int64_t Server::metricOf(const Session& s, const std::string& metric) {
  if (metric == "games") return s.games;
  if (metric == "bonus") return s.bonus;
  if (metric == "hamari") return s.hamari;
  return s.diff;
}

// One more than the number of other sessions with a strictly higher value, so equals share a rank:
// 300, 220, 220 and 100 rank 1, 2, 2 and 4. An empty model compares with all sessions, and an
// unknown id gives 0.
int64_t Server::rankOf(const std::string& id, const std::string& metric,
                       const std::string& model) const {
  auto me = sessions_.find(id);
  if (me == sessions_.end()) return 0;
  int64_t v = metricOf(me->second, metric), rank = 1;
  for (const auto& [k, s] : sessions_) {
    if (k != id && (model.empty() || s.model == model) && metricOf(s, metric) > v) rank++;
  }
  return rank;
}

void Server::addSessionRoutes() {
  // A session of the logged-in board; the model is the one named (when listed) or the one whose
  // maker and name match the machine's.
  addRoute("POST", "/api/v1/session/start", [this](const httplib::Request& req, httplib::Response& res) {
    User* u = authorised(req, res);
    if (!u) return;
    auto p = kvr::jsonio::parse(req.body);
    if (!p.ok() || !p.value.is_object()) return refuse(res, 400, "bad request");
    const json& b = p.value;
    auto pm = b.find("pinMap");
    // Only the shape is checked, an array of three; the entries are not used further.
    if (pm == b.end() || !pm->is_array() || pm->size() != 3) return refuse(res, 400, "pinMap が不正です");
    if (str(b, "sn") != u->sn) return refuse(res, 403, "登録された本体ではありません");
    Session s;
    s.id = "s" + std::to_string(nextSession_++);
    s.sn = u->sn;
    s.nonce = upperHex(randomHex(8));
    s.name = textOf(b, "name");
    s.maker = textOf(b, "maker");
    s.machine = textOf(b, "machine");
    std::string want = str(b, "model");
    std::string key = kvr::normModelKey(s.maker, s.machine);
    // A model id that was sent is matched by id alone, without falling back to the names. When
    // nothing matches, the session still starts, with an empty model.
    for (const auto& m : models_) {
      if ((!want.empty() && m.ID == want) ||
          (want.empty() && !s.machine.empty() && kvr::normModelKey(m.Maker, m.Name) == key)) {
        s.model = m.ID;
        s.modelName = m.Name;
        break;
      }
    }
    // Tested before the session is stored, so none exists without a nonce to sign.
    if (s.nonce.empty()) return refuse(res, 500, "乱数を得られません");
    sessions_[s.id] = s;
    answer(res, 200, ojson{{"sessionId", s.id}, {"nonce", s.nonce}, {"model", s.model},
                           {"modelName", s.modelName}});
  });

  // A report counts only with a snapshot the session's board signed over the session's current
  // nonce; each good report hands out the next nonce, so no snapshot counts twice.
  addRoute("POST", "/api/v1/session/report", [this](const httplib::Request& req, httplib::Response& res) {
    User* u = authorised(req, res);
    if (!u) return;
    auto p = kvr::jsonio::parse(req.body);
    if (!p.ok() || !p.value.is_object()) return refuse(res, 400, "bad request");
    const json& b = p.value;
    auto it = sessions_.find(str(b, "sessionId"));
    // Another board's session gets the same answer as one that doesn't exist.
    if (it == sessions_.end() || it->second.sn != u->sn) return refuse(res, 404, "セッションがありません");
    Session& s = it->second;
    if (s.ended) return refuse(res, 409, "セッションは終了しています");
    auto snap = kvr::parseSnapshot(str(b, "scnt"));
    if (!snap.ok()) return refuse(res, 400, "スナップショットの形式が不正です");
    auto key = kvr::P256Key::FromXY(u->pub);
    // Nothing in the session changes before this check, so after a refused report the board can
    // try again with the same nonce.
    if (!key.ok() || !kvr::verifySnapshot(snap.value, key.value, s.sn, s.nonce)) {
      return refuse(res, 400, "署名を確認できません");
    }
    const auto& v = snap.value.Values;
    s.reports++;
    // games and hamari come from the request body, while diff and bonus are worked out from the
    // signed values.
    s.games = intOf(b, "games", s.games);
    s.hamari = intOf(b, "hamari", s.hamari);
    // Both are widened to signed first, so the result may go below zero: v[1] = 300 and v[2] = 100
    // give -200.
    s.diff = static_cast<int64_t>(v[2]) - static_cast<int64_t>(v[1]);
    s.bonus = static_cast<int64_t>(v[3]) + static_cast<int64_t>(v[4]);
    bool fin = b.contains("final") && b["final"].is_boolean() && b["final"].get<bool>();
    ojson a = ojson::object();
    // Works once, for the next good report of whichever session. Its numbers are already taken
    // over, but the answer carries no nonce and no ranks, and the session is over.
    if (!restartReason_.empty()) {
      s.ended = true;
      a["ok"] = true;
      a["restart"] = true;
      a["reason"] = restartReason_;
      restartReason_.clear();
      return answer(res, 200, a);
    }
    s.ended = fin;
    s.nonce = upperHex(randomHex(8));
    // After a final report the session refuses more, so the client is given no nonce to go on
    // with.
    a["nonce"] = fin ? "" : s.nonce;
    a["ok"] = true;
    a["restart"] = false;
    a["reason"] = "";
    a["session"] = ojson{{"id", s.id}, {"games", s.games}, {"hamari", s.hamari},
                         {"reports", s.reports}};
    a["excluded"] = "";
    ojson today = ojson::object(), model = ojson::object();
    for (const char* m : {"diff", "games", "bonus", "hamari"}) {
      // Ranked after the new values are stored, so the answer already reflects this report.
      today[m] = rankOf(s.id, m, "");
      model[m] = rankOf(s.id, m, s.model);
    }
    a["rankToday"] = today;
    // Left out for a session without a model, where rankOf() would have compared with all
    // sessions.
    if (!s.model.empty()) a["rankModelToday"] = model;
    answer(res, 200, a);
  });
}

void Server::addModelRoutes() {
  addRoute("GET", "/api/v1/models", [this](const httplib::Request&, httplib::Response& res) {
    ojson list = ojson::array();
    for (const auto& m : models_) list.push_back(m);
    answer(res, 200, ojson{{"models", list}});
  });

  addRoute("GET", "/api/v1/models/request", [this](const httplib::Request& req, httplib::Response& res) {
    User* u = authorised(req, res);
    if (!u) return;
    ojson list = ojson::array();
    for (const auto& r : requests_) {
      // Whoever adds a request is its first voter, so this finds both the user's own requests and
      // those voted for.
      if (!r.voters.contains(u->sn)) continue;
      list.push_back(ojson{{"time", r.time}, {"maker", r.maker}, {"name", r.name},
                           {"status", r.status}, {"reply", r.reply}});
    }
    answer(res, 200, ojson{{"requests", list}});
  });

  addRoute("POST", "/api/v1/models/request", [this](const httplib::Request& req, httplib::Response& res) {
    User* u = authorised(req, res);
    if (!u) return;
    auto p = kvr::jsonio::parse(req.body);
    if (!p.ok() || !p.value.is_object()) return refuse(res, 400, "bad request");
    std::string maker = textOf(p.value, "maker"), name = textOf(p.value, "name");
    if (maker.empty() || name.empty()) return refuse(res, 400, "メーカーと機種名を入れてください");
    std::string key = kvr::normModelKey(maker, name);
    // The order matters: a listed model needs no request, a known request takes a vote, and only a
    // new one meets the limit. Voting therefore still works with 1000 requests stored.
    for (const auto& m : models_) {
      if (kvr::normModelKey(m.Maker, m.Name) == key) {
        return answer(res, 200, ojson{{"status", "exists"}, {"votes", 0}, {"model", m.ID}});
      }
    }
    for (auto& r : requests_) {
      if (kvr::normModelKey(r.maker, r.name) != key) continue;
      // insert() tells whether the sn was new, so a repeated vote answers "already" and leaves the
      // count alone.
      std::string st = r.voters.insert(u->sn).second ? "voted" : "already";
      return answer(res, 200, ojson{{"status", st}, {"votes", r.voters.size()}});
    }
    if (requests_.size() >= 1000) return refuse(res, 429, "リクエストが多すぎます");
    ModelRequest r{"2026-01-01 00:00", maker, name, textOf(p.value, "note"), "", "", {u->sn}};
    requests_.push_back(std::move(r));
    answer(res, 200, ojson{{"status", "added"}, {"votes", 1}});
  });

  // The board: every session's value for the metric, best first, of the scope asked for.
  addRoute("GET", "/api/v1/ranking", [this](const httplib::Request& req, httplib::Response& res) {
    User* u = authorised(req, res);
    if (!u) return;
    auto param = [&](const char* k) { return req.has_param(k) ? req.get_param_value(k) : ""; };
    std::string metric = param("metric"), period = param("period"), scope = param("scope");
    std::set<std::string> metrics = {"diff", "games", "bonus", "hamari"};
    std::set<std::string> periods = {"day", "month", "all"};
    std::set<std::string> scopes = {"all", "pref", "team", "prefvs", "model"};
    if (param("limit") != "50" || !metrics.contains(metric) || !periods.contains(period) ||
        !scopes.contains(scope)) {
      return refuse(res, 400, "不正な条件です");
    }
    std::string model = param("model");
    // A missing or non-numeric pref becomes 0 and fails the range check below when the scope is
    // pref.
    int64_t pref = std::atoll(param("pref").c_str());
    if (scope == "pref" && (pref < 1 || pref > 47)) return refuse(res, 400, "都道府県が不正です");
    if (scope == "model" && model.empty()) return refuse(res, 400, "機種がありません");
    struct Row {
      const Session* s;
      const User* u;
    };
    std::vector<Row> rows;
    for (const auto& [id, s] : sessions_) {
      auto owner = users_.find(s.sn);
      // Sessions without an accepted report, or whose user is gone, have no row.
      if (owner == users_.end() || s.reports == 0) continue;
      const User& o = owner->second;
      if (scope == "pref" && o.pref != pref) continue;
      if (scope == "team" && o.team != u->team) continue;
      if (scope == "model" && s.model != model) continue;
      rows.push_back(Row{&s, &o});
    }
    // Equal values keep the order in which sessions_ was walked, and each row still gets its own
    // number: two values of 220 at the top are 1 and 2.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      return metricOf(*a.s, metric) > metricOf(*b.s, metric);
    });
    ojson items = ojson::array(), me = nullptr;
    for (size_t k = 0; k < rows.size(); k++) {
      ojson it = ojson{{"rank", k + 1},
                       {"nickname", rows[k].u->nickname},
                       {"prefName", kPrefNames[rows[k].u->pref]},
                       {"value", metricOf(*rows[k].s, metric)}};
      // A user may own several rows; the first met is the best one. It is copied before the move
      // below and searched for beyond row 50, so me can hold rank 73 though items stops at 50.
      if (rows[k].u == u && me.is_null()) me = it;
      if (k < 50) items.push_back(std::move(it));
    }
    ojson a = ojson{{"items", items}, {"me", me}};
    a["model"] = nullptr;
    for (const auto& m : models_) {
      if (scope == "model" && m.ID == model) a["model"] = ojson{{"id", m.ID}, {"name", m.Name}};
    }
    // Counts the boards handed out, so two answers differ here even when their rows are equal.
    a["updated"] = std::to_string(++boards_);
    answer(res, 200, a);
  });
}

}  // namespace rankd
