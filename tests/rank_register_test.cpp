// Registering with the ranking server through the real core, the emulated board and kvr-rankd:
// where the token ends up (config.json only), what each failure leaves behind (nothing), the
// server setting that drops or keeps the login, unregistering, and the endpoints' request rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "link_emu.h"
#include "live_sse.h"
#include "rank/protocol.h"
#include "rank/register.h"
#include "rank/server_url.h"
#include "rankd.h"
#include "support/core.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Owns a new folder under /tmp and removes it with all its content at the end. mkdtemp replaces
// the X characters in place, so the template has to be a writable array. Do not copy this struct:
// the first copy destroyed would delete the folder for the others.
struct TempDir {
  std::string dir;
  TempDir() {
    char tmpl[] = "/tmp/kvr-rank-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
};

// The request has x and youtube at the top level; config.json keeps them under rank.links.
const json kProfile = {{"m", 1},       {"nickname", "テスト"}, {"pref", 13}, {"team", "チーム"},
                       {"x", "@kvr"}, {"youtube", "yt"}};

// The order of the members matters. They are destroyed in reverse, so the core stops first, then
// the board and the server, and the folder holding the board's port and key goes last.
class RankRegister : public ::testing::Test {
 protected:
  TempDir tmp;
  ranktest::Rankd srv;
  linktest::Emu emu;
  kvrtest::Core core;

  void SetUp() override {
    // The server comes first because its address is written into the configuration, and the board
    // must offer its port before the core looks for it. The core starts last, with both settings
    // already in config.json.
    ASSERT_TRUE(srv.start());
    ASSERT_TRUE(emu.start(tmp.dir + "/rxq7", {"--idle", "--key", tmp.dir + "/board.pem"}));
    core.writeConfig(json{{"conns", {{{"port", tmp.dir + "/rxq7"}, {"auto", true}}}},
                          {"rank", {{"server", srv.url()}}}}
                         .dump());
    ASSERT_TRUE(core.start());
    // The board has answered the identity query.
    ASSERT_TRUE(kvrtest::waitUntil([&] { return !sn().empty(); }, 30s));
  }

  // Looks at the first connection, the only one configured. An empty result means that the board
  // has not identified itself yet or that the answer was not a JSON object.
  std::string sn() {
    json j = core.get("/api/info").json();
    return j.is_object() ? j["conns"][0]["sn"].get<std::string>() : "";
  }
  kvrtest::Response reg(const json& body = kProfile) {
    return core.post("/api/rank/register", body.dump());
  }
  json status() { return core.get("/api/rank/status").json(); }
  // Reads the file on disk because /api/config blanks the token. Parsing without exceptions turns
  // a missing or broken file into null, so the caller's EXPECT fails instead of the test being
  // aborted.
  json storedRank() {
    json j = json::parse(core.file("config.json"), nullptr, false);
    return j.is_object() ? j["rank"] : json();
  }
  std::string storedToken() {
    json r = storedRank();
    return r.is_object() ? r["token"].get<std::string>() : "";
  }
  // A failing ASSERT leaves this helper but not the test that called it; the test carries on with
  // the failure recorded.
  void registerOK() {
    auto r = reg();
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_FALSE(storedToken().empty());
  }
  // The control command is only known to have taken effect after sync. Without it the next
  // registration could still meet the board's earlier behaviour.
  void emuReply(const std::string& cmd, const std::string& mode) {
    emu.control("reply " + cmd + " " + mode);
    ASSERT_TRUE(emu.sync());
  }
};

TEST_F(RankRegister, TokenIsStoredInConfigOnly) {
  auto r = reg();
  ASSERT_EQ(r.status, 200) << r.body;
  json ans = r.json();
  EXPECT_EQ(ans["ok"], true);
  EXPECT_EQ(ans["user"]["nickname"], "テスト");
  EXPECT_EQ(ans["user"]["prefName"], "東京都");

  std::string token = storedToken();
  ASSERT_TRUE(kvr::validToken(token)) << token;
  struct stat st{};
  ASSERT_EQ(::stat(core.path("config.json").c_str(), &st), 0);
  // The mask removes the file type bits. What remains must be read and write for the owner and
  // nothing for others, because the file holds the token.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  json rank = storedRank();
  // The configuration written in SetUp has no "enabled" member; registering turned it on.
  EXPECT_EQ(rank["enabled"], true);
  EXPECT_EQ(rank["nickname"], "テスト");
  EXPECT_EQ(rank["pref"], 13);
  EXPECT_EQ(rank["team"], "チーム");
  EXPECT_EQ(rank["links"]["x"], "@kvr");
  EXPECT_EQ(rank["links"]["youtube"], "yt");

  // What the server saw: a challenge, the board's login, then the profile with the new token.
  EXPECT_EQ(srv.calls(), (std::vector<std::string>{"GET /api/v1/challenge",
                                                   "POST /api/v1/device/login", "POST /api/v1/me"}));
  json log = srv.log();
  json login = json::parse(log[1]["body"].get<std::string>());
  EXPECT_EQ(login["sn"], sn());
  // Hexadecimal text, two characters per byte: 160 bytes of certificate, and 64 bytes of signature
  // in the next line.
  EXPECT_EQ(login["cert"].get<std::string>().size(), 320u);
  EXPECT_EQ(login["sig"].get<std::string>().size(), 128u);
  EXPECT_EQ(login["profile"].size(), 8u);
  EXPECT_EQ(log[1]["authorization"], "");  // nothing stored before
  EXPECT_EQ(log[2]["authorization"], "Bearer " + token);

  json s = status();
  EXPECT_EQ(s["registered"], true);
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["server"], srv.url());
  EXPECT_EQ(s["nickname"], "テスト");
  EXPECT_EQ(s["machines"].size(), 1u);

  // Nowhere else: no answer, no log line, no other file of the data folder.
  for (const char* path : {"/api/rank/status", "/api/config", "/api/info", "/api/state?m=1"}) {
    auto a = core.get(path);
    EXPECT_EQ(a.status, 200) << path;
    EXPECT_EQ(a.body.find(token), std::string::npos) << path;
  }
  // The member stays in the answer with an empty value, so the search above does not pass merely
  // because "rank" is missing.
  EXPECT_EQ(core.get("/api/config").json()["rank"]["token"], "");
  EXPECT_EQ(core.err().find(token), std::string::npos);
  EXPECT_EQ(core.out().find(token), std::string::npos);
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(core.dir())) {
    // config.json is the one place where the token belongs. The other files are read as raw bytes,
    // and the counter makes sure that the loop has examined at least one.
    if (!e.is_regular_file() || e.path().filename() == "config.json") continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str().find(token), std::string::npos) << e.path();
    files++;
  }
  EXPECT_GT(files, 0);
}

TEST_F(RankRegister, LoginWithoutUserSkipsTheProfileCall) {
  // The login answer then has no user in it. The core takes that as no reason to send the profile:
  // it makes two calls instead of three, returns a null user and still stores the token.
  srv.settings({{"loginUser", false}});
  auto r = reg();
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(r.json()["user"].is_null());
  EXPECT_EQ(srv.calls(),
            (std::vector<std::string>{"GET /api/v1/challenge", "POST /api/v1/device/login"}));
  EXPECT_TRUE(kvr::validToken(storedToken()));
  EXPECT_EQ(status()["registered"], true);
}

TEST_F(RankRegister, FailingDeviceOrServerStoresNothing) {
  // A row disturbs either the board or the server, except for the first, which asks for a machine
  // that has no board. loginSent tells how far the exchange got: a wrong signature is noticed by
  // the core itself, so such a login does not reach the server.
  struct Case {
    const char* what;
    std::string emuCmd, emuMode;  // a board misbehaving, or
    json mode;                    // the server misbehaving
    json body;
    std::string err;
    bool loginSent;
  } cases[] = {
      {"no board on machine 2", "", "", nullptr, {{"m", 2}}, kvr::kRankNoDevice, false},
      {"board answers an error", "AUTH", "err", nullptr, kProfile, "RX-Q7 エラー $ERR,AUTH", false},
      {"board signs other bytes", "AUTH", "badsig", nullptr, kProfile, kvr::kRankSigFailed, false},
      {"board's signature is short", "AUTH", "malformed", nullptr, kProfile, kvr::kRankSigFailed,
       false},
      {"board is silent", "AUTH", "silent", nullptr, kProfile, "RX-Q7 から応答がありません", false},
      {"challenge refused with HTML", "", "",
       {{"endpoint", "GET /api/v1/challenge"}, {"status", 502}, {"body", "<html>502</html>"},
        {"contentType", "text/html"}},
       kProfile, std::string(kvr::kRankRefused) + "（502 Bad Gateway）", false},
      {"challenge too short", "", "",
       {{"endpoint", "GET /api/v1/challenge"}, {"status", 200}, {"body", R"({"challenge":"abcd"})"}},
       kProfile, kvr::kRankBadAnswer, false},
      {"login refused", "", "",
       {{"endpoint", "POST /api/v1/device/login"}, {"status", 403},
        {"body", R"({"error":"登録できません"})"}},
       kProfile, "登録できません", true},
      {"login answer not JSON", "", "",
       {{"endpoint", "POST /api/v1/device/login"}, {"status", 200}, {"body", "welcome"}}, kProfile,
       kvr::kRankUndecodable, true},
      {"login answer without a token", "", "",
       {{"endpoint", "POST /api/v1/device/login"}, {"status", 200}, {"body", R"({"user":{}})"}},
       kProfile, kvr::kRankBadAnswer, true},
      {"profile refused", "", "",
       {{"endpoint", "POST /api/v1/me"}, {"status", 500}, {"body", R"({"error":"保存できません"})"}},
       kProfile, "保存できません", true},
  };
  // The whole text of the file is compared, so a partial write such as a new nickname without a
  // token would show too.
  std::string before = core.file("config.json");
  for (const auto& c : cases) {
    srv.reset();
    if (!c.emuCmd.empty()) emuReply(c.emuCmd, c.emuMode);
    if (!c.mode.is_null()) srv.mode(c.mode);
    auto r = reg(c.body);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_EQ(r.json()["error"], c.err) << c.what;
    // The "profile refused" row is the strictest: the login has succeeded and a token was issued,
    // but it must not be stored until the profile call has gone through as well.
    EXPECT_EQ(core.file("config.json"), before) << c.what;
    EXPECT_EQ(status()["registered"], false) << c.what;
    auto calls = srv.calls();
    bool sent = std::find(calls.begin(), calls.end(), "POST /api/v1/device/login") != calls.end();
    EXPECT_EQ(sent, c.loginSent) << c.what;
    // The reset at the top of the loop concerns the server, not the board, so the board is put
    // back here. Otherwise the server rows would fail at the signature already.
    if (!c.emuCmd.empty()) emuReply(c.emuCmd, "ok");
  }

  // A failed second registration leaves the first one as it was.
  srv.reset();
  registerOK();
  std::string registered = core.file("config.json");
  srv.mode({{"endpoint", "POST /api/v1/me"}, {"status", 429}, {"body", R"({"error":"混雑"})"}});
  json other = kProfile;
  // A different nickname makes the check meaningful: had any part of the failed attempt been
  // saved, the file would differ from the first registration.
  other["nickname"] = "別名";
  auto r = reg(other);
  EXPECT_EQ(r.json()["error"], "混雑");
  EXPECT_EQ(core.file("config.json"), registered);
}

TEST_F(RankRegister, ChangingTheServerDropsTheToken) {
  registerOK();
  std::string token = storedToken();
  auto cfg = [&](const std::string& server) {
    return core.post("/api/rank/config", json{{"enabled", true}, {"server", server}}.dump());
  };
  // The second form has blanks around it and a slash at the end. It is normalised before the
  // comparison, so it counts as the same server and the login stays.
  for (const std::string& same : {srv.url(), " " + srv.url() + "/ "}) {
    auto r = cfg(same);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(storedToken(), token) << same;
    EXPECT_EQ(status()["registered"], true) << same;
  }
  // The same process under another host name. Addresses are compared as text and not by where they
  // lead, so this is a change of server and the token has to go.
  std::string moved = "http://localhost:" + std::to_string(srv.port());
  ASSERT_EQ(cfg(moved).status, 200);
  EXPECT_EQ(storedToken(), "");
  json s = status();
  EXPECT_EQ(s["registered"], false);
  EXPECT_EQ(s["server"], moved);
  EXPECT_EQ(storedRank()["nickname"], "テスト");  // only the login went

  // Registering again against the new name works: the server accepts both of its origins.
  registerOK();
}

TEST_F(RankRegister, UnregisterClearsLocallyWhenTheServerForgotTheLogin) {
  registerOK();
  std::string token = storedToken();

  // Another refusal changes nothing.
  srv.mode({{"endpoint", "DELETE /api/v1/me"}, {"status", 500}, {"body", R"({"error":"停止中"})"},
            {"times", 1}});
  auto r = core.post("/api/rank/unregister");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["error"], "停止中");
  EXPECT_EQ(storedToken(), token);

  // A refusal that names the login is the server no longer knowing it.
  srv.mode({{"endpoint", "DELETE /api/v1/me"}, {"status", 401},
            {"body", R"({"error":"ログインが必要です"})"}, {"times", 1}});
  r = core.post("/api/rank/unregister");
  // The core reports success although the server refused: with the login unknown there, no user is
  // left to delete, and keeping the token would leave the player unable to unregister.
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), json({{"ok", true}}));
  json rank = storedRank();
  EXPECT_EQ(rank["token"], "");
  EXPECT_EQ(rank["enabled"], false);
  EXPECT_EQ(rank["nickname"], "");
  EXPECT_EQ(rank["pref"], 0);
  EXPECT_EQ(rank["links"]["x"], "");
  EXPECT_EQ(rank["server"], srv.url());  // the server setting stays
  EXPECT_EQ(status()["registered"], false);

  // A plain unregister deletes the user on the server with the stored token.
  registerOK();
  token = storedToken();
  // Empties the log so that the DELETE is its only entry, and removes any override still in force.
  srv.reset();
  ASSERT_EQ(core.post("/api/rank/unregister").status, 200);
  json log = srv.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "DELETE");
  EXPECT_EQ(log[0]["authorization"], "Bearer " + token);
  EXPECT_TRUE(srv.call("GET", "/_rankd/users").empty());

  // Without a login nothing is sent.
  srv.reset();
  ASSERT_EQ(core.post("/api/rank/unregister").status, 200);
  EXPECT_TRUE(srv.log().empty());
}

// A login obtained from one server is never stored under another: the setting changed while the
// exchange ran (the login is held back until the change has been made).
TEST_F(RankRegister, ServerChangedDuringRegistrationStoresNothing) {
  // Two seconds of delay leave room to change the setting while the login is under way. It applies
  // once, so later calls are not slowed down.
  srv.mode({{"endpoint", "POST /api/v1/device/login"}, {"stallMs", 2000}, {"times", 1}});
  kvrtest::Response r;
  // The request blocks until the registration is over, so it needs a thread of its own. The result
  // is written there and may be read only after join.
  std::thread t([&] { r = reg(); });
  // Once the login has reached the server, the core has already committed to the old address.
  // Changing the setting earlier could simply lead to a clean registration with the new one.
  bool held = kvrtest::waitUntil([&] {
    auto c = srv.calls();
    return std::find(c.begin(), c.end(), "POST /api/v1/device/login") != c.end();
  }, 30s);
  std::string moved = "http://localhost:" + std::to_string(srv.port());
  // This must take effect while the login is still held. If it had to wait for the exchange, the
  // registration would end with 200 and the expected refusal below would not come.
  auto changed = core.post("/api/rank/config", json{{"enabled", true}, {"server", moved}}.dump());
  // Joined before any ASSERT: a failing one returns from the test, and destroying a thread that
  // has not been joined ends the whole program.
  t.join();
  ASSERT_TRUE(held);
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["error"], kvr::kRankServerChanged);
  EXPECT_EQ(storedToken(), "");
  EXPECT_EQ(storedRank()["server"], moved);
  EXPECT_EQ(status()["registered"], false);
}

// A stored token that could never travel in a header (a hand-edited file) is not sent: the login
// goes without one, and unregistering forgets it without asking the server.
TEST_F(RankRegister, UnsendableStoredTokenIsNeverSent) {
  // The core has to be down while its configuration is replaced, so that the next start reads the
  // new file. The serial number must then be awaited again, as in SetUp.
  ASSERT_EQ(core.stop(SIGINT), 0);
  core.writeConfig(json{{"conns", {{{"port", tmp.dir + "/rxq7"}, {"auto", true}}}},
                        {"rank", {{"server", srv.url()}, {"token", "two words"}}}}
                       .dump());
  ASSERT_TRUE(core.start());
  ASSERT_TRUE(kvrtest::waitUntil([&] { return !sn().empty(); }, 30s));
  ASSERT_EQ(core.post("/api/rank/unregister").status, 200);
  // No reset is needed before this check: nothing in the test has contacted the server so far, and
  // neither start of the core does so by itself.
  EXPECT_TRUE(srv.log().empty());
  EXPECT_EQ(storedToken(), "");

  ASSERT_EQ(core.stop(SIGINT), 0);
  // The second kind of unusable token, one with a line break that would begin another header line.
  // This time it is tried with a login, where a stored token would normally go along.
  core.writeConfig(json{{"conns", {{{"port", tmp.dir + "/rxq7"}, {"auto", true}}}},
                        {"rank", {{"server", srv.url()}, {"token", "bad\r\nX-Injected: 1"}}}}
                       .dump());
  ASSERT_TRUE(core.start());
  ASSERT_TRUE(kvrtest::waitUntil([&] { return !sn().empty(); }, 30s));
  auto r = reg();
  ASSERT_EQ(r.status, 200) << r.body;
  json log = srv.log();
  // Stops before indexing if a request is missing. Entry 0 is the challenge and entry 1 the login.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1]["path"], "/api/v1/device/login");
  EXPECT_EQ(log[1]["authorization"], "");
  EXPECT_TRUE(kvr::validToken(storedToken()));
}

// The request rules of the four endpoints, without a board or a server.
TEST(RankApi, RequestRules) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start());
  for (const char* path : {"/api/rank/config", "/api/rank/register", "/api/rank/unregister"}) {
    auto g = core.get(path);
    EXPECT_EQ(g.status, 405) << path;
    EXPECT_EQ(g.body, "POST only\n") << path;
  }
  EXPECT_EQ(core.get("/api/rank/status").status, 200);
  EXPECT_EQ(core.post("/api/rank/status").status, 200);  // any method
  // The address reported while nothing is configured. An empty setting leads back to it, as the
  // check after the table shows.
  EXPECT_EQ(core.get("/api/rank/status").json()["server"], "https://ranking.invalid");

  struct {
    std::string body;
    int status;
    std::string err;  // "" = ok
  } config[] = {
      {R"({"enabled":true,"server":"https://rank.example//"})", 200, ""},
      {R"({"enabled":true,"server":"http://localhost:8090"})", 200, ""},
      {R"({"enabled":true,"server":"http://127.0.0.1:1/"})", 200, ""},
      {R"({"enabled":false,"server":""})", 200, ""},
      {R"({"server":"http://192.168.1.2:8090"})", 400, kvr::kRankNeedHTTPS},
      {R"({"server":"http://rank.example"})", 400, kvr::kRankNeedHTTPS},
      {R"({"server":"ftp://rank.example"})", 400, kvr::kRankNeedHTTPS},
      {R"({"server":"https://me:pw@rank.example"})", 400, kvr::kRankNeedHTTPS},
      {R"({"server":"rank.example"})", 400, kvr::kRankNeedHTTPS},
      {R"({"server":5})", 400, "リクエストが正しくありません"},
      {R"({"enabled":"yes"})", 400, "リクエストが正しくありません"},
      {"[]", 400, "リクエストが正しくありません"},
      {"not json", 400, "リクエストが正しくありません"},
  };
  for (const auto& c : config) {
    auto r = core.post("/api/rank/config", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " -> " << r.body;
    if (!c.err.empty()) {
      EXPECT_EQ(r.json()["error"], c.err) << c.body;
    }
  }
  auto s = core.get("/api/rank/status").json();
  EXPECT_EQ(s["server"], "https://ranking.invalid");  // the last accepted: empty
  EXPECT_EQ(s["enabled"], false);
  ASSERT_EQ(core.post("/api/rank/config", R"({"enabled":true,"server":"https://rank.example//"})").status,
            200);
  s = core.get("/api/rank/status").json();
  // The two slashes at the end were removed before storing.
  EXPECT_EQ(s["server"], "https://rank.example");
  EXPECT_EQ(s["enabled"], true);

  // Machines are numbered 1 to 4, so 0 and 5 are the nearest wrong values, and m may be neither
  // left out nor a string. The prefectures 48 and -1 lie just outside their range. One wrong type,
  // such as a number for team, refuses the whole request.
  for (const char* body : {R"({"m":0})", R"({"m":5})", R"({"nickname":"n"})", R"({"m":"1"})",
                           R"({"m":1,"pref":48})", R"({"m":1,"pref":-1})", R"({"m":1,"team":3})",
                           "nope"}) {
    auto r = core.post("/api/rank/register", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.json()["error"], "リクエストが正しくありません") << body;
  }
  // A well-formed request for a machine without a board.
  EXPECT_EQ(core.post("/api/rank/register", R"({"m":3,"nickname":"n"})").json()["error"],
            kvr::kRankNoDevice);
}

// Ranks travel in the statistics; changing the ranking settings sends every machine anew, so a
// rank that no longer holds leaves the screens at once.
TEST(RankApi, ConfigAndUnregisterAnnounceEveryMachine) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start());
  kvrtest::SseClient c;
  ASSERT_TRUE(c.open(core.port()));
  // The stream opens with these five messages. They have to be read off first, or they would be
  // mistaken for the announcements the settings are meant to cause.
  for (int k = 0; k < 5; k++) ASSERT_TRUE(c.next(10000).has_value());  // info and four machines

  // Collects machine numbers from "data" messages and ignores other events. A set is used because
  // a machine may be sent more than once. It stops at four different machines, after 5 s of
  // silence or after about 30 s, and then returns what it has, so the comparison shows which
  // machine is missing.
  auto announced = [&] {
    std::set<int> ms;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ms.size() < 4 && std::chrono::steady_clock::now() < deadline) {
      auto m = c.next(5000);
      if (!m) break;
      if (m->event == "data") ms.insert(json::parse(m->data)["m"].get<int>());
    }
    return ms;
  };
  ASSERT_EQ(core.post("/api/rank/config", R"({"enabled":true})").status, 200);
  EXPECT_EQ(announced(), (std::set<int>{1, 2, 3, 4}));
  // There is no login here, so nothing is sent to a ranking server, yet the machines are announced
  // all the same.
  ASSERT_EQ(core.post("/api/rank/unregister").status, 200);
  EXPECT_EQ(announced(), (std::set<int>{1, 2, 3, 4}));
}

}  // namespace
