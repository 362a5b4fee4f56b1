#include "rankd.h"

#include <openssl/rand.h>

#include <algorithm>
#include <thread>

#include "base/jsonio.h"
#include "rank/digest.h"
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
  if (!p.is_object()) return;
  u.nickname = textOf(p, "nickname");
  u.team = textOf(p, "team");
  auto pref = p.find("pref");
  u.pref = pref != p.end() && pref->is_number_integer() && *pref >= 0 && *pref <= 47
               ? pref->get<int64_t>()
               : 0;
  for (const char* k : kLinkKeys) u.links[k] = textOf(p, k);
}

// A JSON object of exactly n bytes (at least 12): {"pad":"xxx…"}.
std::string paddedJSON(size_t n) {
  std::string head = "{\"pad\":\"", tail = "\"}";
  if (n < head.size() + tail.size()) n = head.size() + tail.size();
  return head + std::string(n - head.size() - tail.size(), 'x') + tail;
}

std::string bearer(const httplib::Request& req) {
  std::string a = req.get_header_value("Authorization");
  return a.starts_with("Bearer ") ? a.substr(7) : "";
}

}  // namespace

Server::Server(std::vector<std::string> origins) : origins_(origins.begin(), origins.end()) {
  svr_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  svr_.set_payload_max_length(1u << 20);
  auto h = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  svr_.Get(".*", h);
  svr_.Post(".*", h);
  svr_.Delete(".*", h);
  svr_.Put(".*", h);
  svr_.Patch(".*", h);
  addRankingRoutes();
}

int Server::bind(int port) {
  int p = port == 0 ? svr_.bind_to_any_port("127.0.0.1") : port;
  if (port != 0 && !svr_.bind_to_port("127.0.0.1", port)) return -1;
  if (p <= 0) return -1;
  std::lock_guard lk(mu_);
  origins_.insert("http://127.0.0.1:" + std::to_string(p));
  origins_.insert("http://localhost:" + std::to_string(p));
  return p;
}

bool Server::listen() { return svr_.listen_after_bind(); }

void Server::addRoute(const std::string& method, const std::string& path, Handler h) {
  routes_[method + " " + path] = std::move(h);
}

void Server::dispatch(const httplib::Request& req, httplib::Response& res) {
  if (req.path.starts_with("/_rankd/")) return control(req, res);
  std::string key = req.method + " " + req.path;
  Override ov;
  bool has = false;
  {
    std::lock_guard lk(mu_);
    Request r{req.method, req.path, "", req.get_header_value("Authorization"),
              req.get_header_value("User-Agent"), req.get_header_value("Content-Type"),
              req.body.substr(0, kLoggedBodyMax), req.has_header("Expect")};
    for (const auto& [k, v] : req.params) {
      r.query += (r.query.empty() ? "" : "&") + k + "=" + v;
    }
    if (log_.size() < kLogMax) log_.push_back(std::move(r));
    for (const std::string& k : {key, req.path}) {
      auto it = overrides_.find(k);
      if (it == overrides_.end()) continue;
      ov = it->second;
      has = true;
      if (it->second.times > 0 && --it->second.times == 0) overrides_.erase(it);
      break;
    }
  }
  if (has && ov.stallMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ov.stallMs));
  if (has && ov.status > 0) {
    res.status = ov.status;
    if (!ov.location.empty()) res.set_header("Location", ov.location);
    res.set_content(ov.bodyBytes > 0 ? paddedJSON(ov.bodyBytes) : ov.body, ov.contentType);
    return;
  }
  std::lock_guard lk(mu_);
  auto it = routes_.find(key);
  if (it == routes_.end()) return refuse(res, 404, "not found");
  it->second(req, res);
}

void Server::control(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lk(mu_);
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
    o.bodyBytes = static_cast<size_t>(std::clamp<int64_t>(bytes, 0, 64 << 20));
    overrides_[ep] = o;
    return answer(res, 200, ojson{{"ok", true}});
  }
  if (req.path == "/_rankd/reset" && req.method == "POST") {
    overrides_.clear();
    log_.clear();
    loginUser_ = true;
    return answer(res, 200, ojson{{"ok", true}});
  }
  if (req.path == "/_rankd/settings" && req.method == "POST") {
    kvr::jsonio::Decoder d(body);
    d.field("loginUser", loginUser_);
    if (!d.err().empty()) return refuse(res, 400, d.err());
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
  if (req.path == "/_rankd/users") {
    ojson a = ojson::array();
    for (const auto& [sn, u] : users_) a.push_back(userJSON(u));
    return answer(res, 200, a);
  }
  refuse(res, 404, "not found");
}

ojson Server::userJSON(const User& u) const {
  ojson links = ojson::object();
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
    challenges_.erase(issued);
    kvr::Bytes certRaw, chBytes;
    if (!kvr::hexDecode(str(b, "cert"), certRaw) || !kvr::hexDecode(ch, chBytes)) {
      return refuse(res, 400, "証明書の形式が不正です");
    }
    auto cert = kvr::parseCert(certRaw);
    if (!cert.ok() || kvr::snText(cert.value.SN) != sn) {
      return refuse(res, 400, "証明書の形式が不正です");
    }
    auto key = kvr::P256Key::FromXY(cert.value.PubKey);
    if (!key.ok()) return refuse(res, 400, "証明書の鍵が不正です");
    bool good = false;
    for (const auto& origin : origins_) {
      if (kvr::verifyLoginSig(key.value, kvr::loginDigest(origin, chBytes), sig)) good = true;
    }
    if (!good) return refuse(res, 401, "署名を確認できません");

    User& u = users_[sn];
    if (u.id.empty()) {
      u.id = "u" + std::to_string(nextUser_++);
      u.sn = sn;
    }
    if (auto prof = b.find("profile"); prof != b.end()) takeProfile(*prof, u);
    std::string token = randomHex(32);
    if (token.empty()) return refuse(res, 500, "乱数を得られません");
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
    std::string sn = u->sn;
    std::erase_if(tokens_, [&](const auto& t) { return t.second == sn; });
    users_.erase(sn);
    answer(res, 200, ojson{{"ok", true}});
  });
}

}  // namespace rankd
