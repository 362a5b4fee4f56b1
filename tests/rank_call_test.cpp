// rankCall in this process against kvr-rankd: what each kind of answer becomes, the headers that
// go out, the addresses that are refused before anything is sent, and the test server's own
// checks of a board's login and of its signed snapshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/version.h"
#include "rank/digest.h"
#include "rank/protocol.h"
#include "rank/server_url.h"
#include "rankd.h"
#include "rxq7auth/identity.h"
#include "rxq7auth/snapshot.h"
#include "rxq7auth/testkey.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;

// A refusal as the player reads it when the server gave no Japanese text.
std::string refused(const std::string& status) {
  // For example, refused("502 Bad Gateway") is kRankRefused followed by the status in full-width
  // brackets. Where the server gave a text that is not Japanese, the table below appends it after
  // a colon.
  return std::string(kvr::kRankRefused) + "（" + status + "）";
}

// Every test gets its own server object, so the request log starts empty and no override is left
// over from another test.
class RankCall : public ::testing::Test {
 protected:
  ranktest::Rankd srv;
  void SetUp() override { ASSERT_TRUE(srv.start()); }
};

TEST_F(RankCall, AnswersBecomeErrorsOrResults) {
  const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  // A code of 0 has two meanings, told apart by msg: success when it is empty, otherwise a 200
  // whose body could not be used. Any other status is kept as the code, and 201 counts as a
  // refusal although it is a 2xx.
  struct Case {
    const char* what;
    json mode;               // the override of /t (any method); null: none
    const char* method;
    bool wantResult;
    int code;                // apiError.code
    std::string msg;         // "" = success
  } cases[] = {
      {"refusal with a text", {{"status", 403}, {"body", R"({"error":"x"})"}}, "POST", true, 403,
       refused("403 Forbidden") + ": x"},
      {"key in another case", {{"status", 429}, {"body", R"({"Error":"混雑中"})"}}, "GET", true, 429,
       "混雑中"},
      {"an HTML page", {{"status", 502}, {"body", html}, {"contentType", "text/html"}}, "GET", true,
       502, refused("502 Bad Gateway")},
      {"empty error text", {{"status", 500}, {"body", R"({"error":""})"}}, "GET", false, 500,
       refused("500 Internal Server Error")},
      {"another 2xx", {{"status", 201}, {"body", R"({"ok":true})"}}, "POST", true, 201, refused("201 Created")},
      {"200 not JSON, answer wanted", {{"status", 200}, {"body", "OK!"}}, "POST", true, 0,
       kvr::kRankUndecodable},
      {"200 not JSON, no answer wanted", {{"status", 200}, {"body", "<p>deleted</p>"}}, "DELETE",
       false, 0, ""},
      {"2 MiB of JSON is cut", {{"status", 200}, {"bodyBytes", 2 << 20}}, "GET", true, 0,
       kvr::kRankUndecodable},
      {"exactly 1 MiB is read whole", {{"status", 200}, {"bodyBytes", 1 << 20}}, "GET", true, 0, ""},
      {"2 MiB refusal keeps its status", {{"status", 503}, {"bodyBytes", 2 << 20}}, "GET", true, 503,
       refused("503 Service Unavailable")},
      {"2 MiB without an answer wanted", {{"status", 200}, {"bodyBytes", 2 << 20}}, "DELETE", false,
       0, ""},
      {"redirect not followed",
       {{"status", 302}, {"location", srv.url() + "/landing"}, {"body", ""}}, "GET", true, 302,
       refused("302 Found")},
  };
  for (const auto& c : cases) {
    // Drops the previous row's override and its recorded call; the list of calls is compared with
    // a single entry at the end of the loop.
    srv.reset();
    json m = c.mode;
    m["endpoint"] = "/t";
    srv.mode(m);
    ordered_json body = {{"a", 1}};
    json out;
    // The method is a C string, so one side has to be a std::string for the text to be compared
    // and not the pointers.
    bool post = c.method == std::string("POST");
    // Null pointers carry meaning here: without a body none is sent, and without a place for the
    // answer the content of a 200 is not looked at. That is why "<p>deleted</p>" passes for DELETE
    // while "OK!" fails for POST.
    kvr::apiError e = kvr::rankCall(srv.url(), c.method, "/t", "", post ? &body : nullptr,
                                    c.wantResult ? &out : nullptr);
    EXPECT_EQ(e.code, c.code) << c.what;
    EXPECT_EQ(e.msg, c.msg) << c.what;
    EXPECT_NE(e.msg, kvr::kRankUnreachable) << c.what;
    // One request each: a followed redirect would show as a second one, to /landing.
    EXPECT_EQ(srv.calls(), std::vector<std::string>{std::string(c.method) + " /t"}) << c.what;
  }
}

TEST_F(RankCall, HeadersAndBody) {
  ordered_json body = {{"nickname", "ニック"}};
  json out;
  // There is no override for /t in this test, so the server answers 404. That does not matter, as
  // it logs the request anyway and the log is what gets examined.
  EXPECT_EQ(kvr::rankCall(srv.url(), "POST", "/t", "", &body, &out).code, 404);
  // Slashes at the end of the base address do not keep the request from going out.
  EXPECT_EQ(kvr::rankCall(srv.url() + "//", "GET", "/t", "tok-1.A_b", nullptr, &out).code, 404);
  json log = srv.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["authorization"], "");  // no token, no header
  EXPECT_EQ(log[0]["contentType"], "application/json");
  EXPECT_EQ(log[0]["userAgent"], std::string(kvr::kAppName) + "/" + kvr::kAppVersion);
  // With an Expect header the client would hold the body back until the server sent an interim
  // answer.
  EXPECT_EQ(log[0]["expect"], false);
  // Compared after parsing, so it makes no difference whether the Japanese text travels as UTF-8
  // or as escapes.
  EXPECT_EQ(json::parse(log[0]["body"].get<std::string>()), json(body));
  EXPECT_EQ(log[1]["authorization"], "Bearer tok-1.A_b");
  EXPECT_EQ(log[1]["body"], "");
}

TEST_F(RankCall, RefusedBeforeAnythingIsSent) {
  // The refused addresses point at the running server wherever possible, so one that slipped
  // through would show up in the log, which must still be empty further down.
  std::string hostPort = "127.0.0.1:" + std::to_string(srv.port());
  struct {
    std::string base, token, msg;
  } cases[] = {
      {"http://user:pw@" + hostPort, "", kvr::kRankNeedHTTPS},
      {"http://@" + hostPort, "", kvr::kRankNeedHTTPS},
      {"ftp://" + hostPort, "", kvr::kRankNeedHTTPS},
      {"http://[::1]:" + std::to_string(srv.port()), "", kvr::kRankNeedHTTPS},
      {srv.url(), "tok\r\nX-Injected: 1", kvr::kRankBadToken},
      {srv.url(), "two words", kvr::kRankBadToken},
  };
  for (const auto& c : cases) {
    json out;
    kvr::apiError e = kvr::rankCall(c.base, "GET", "/api/v1/challenge", c.token, nullptr, &out);
    EXPECT_EQ(e.code, 0) << c.base;
    EXPECT_EQ(e.msg, c.msg) << c.base;
  }
  // A query is taken only as rankingQuery encodes it: nothing that could start a fragment, a
  // second request line or a header.
  for (const char* path : {"/api/v1/ranking?scope=all#x", "/api/v1/ranking?a=b c",
                           "/api/v1/ranking?a=\r\nX: 1", "/api/v1/ranking?a=b?c"}) {
    json out;
    // A bad path is reported with the same text as a failed connection, so the message cannot show
    // that nothing was sent. The empty log after the loop does.
    kvr::apiError e = kvr::rankCall(srv.url(), "GET", path, "", nullptr, &out);
    EXPECT_EQ(e.msg, kvr::kRankUnreachable) << path;
  }
  EXPECT_TRUE(srv.log().empty());
  json out;
  // The counterpart to the refused paths: a properly encoded query does go out, so those were
  // turned down for their characters and not for having a query. The server logs it decoded, %41
  // as A.
  EXPECT_EQ(kvr::rankCall(srv.url(), "GET", "/api/v1/models?x=%41&y=1", "", nullptr, &out).msg, "");
  ASSERT_EQ(srv.log().size(), 1u);
  EXPECT_EQ(srv.log()[0]["query"], "x=A&y=1");
}

TEST_F(RankCall, NoAnswerIsAConnectionFailure) {
  json out;
  // Nothing listens on a port just reported as free, so the connection itself fails.
  kvr::apiError closed = kvr::rankCall("http://127.0.0.1:" + std::to_string(kvrtest::freePort()),
                                       "GET", "/api/v1/challenge", "", nullptr, &out);
  EXPECT_EQ(closed.code, 0);
  EXPECT_EQ(closed.msg, kvr::kRankUnreachable);

  // TLS against a plain HTTP server fails in the handshake: no answer either.
  kvr::apiError tls = kvr::rankCall("https://127.0.0.1:" + std::to_string(srv.port()), "GET",
                                    "/api/v1/challenge", "", nullptr, &out);
  EXPECT_EQ(tls.code, 0);
  EXPECT_EQ(tls.msg, kvr::kRankUnreachable);

  srv.mode({{"endpoint", "/slow"}, {"stallMs", 3000}, {"status", 200}, {"body", "{}"}});
  kvr::CallLimits shortWait;
  // A tenth of the server's 3000 ms delay. The answer would have been a valid 200, so the time
  // limit is the one thing that can make this call fail.
  shortWait.timeout = 300ms;
  kvr::apiError slow = kvr::rankCall(srv.url(), "GET", "/slow", "", nullptr, &out, shortWait);
  EXPECT_EQ(slow.code, 0);
  EXPECT_EQ(slow.msg, kvr::kRankUnreachable);
}

// kvr-rankd accepts a login only with a fresh challenge of its own, signed by the certificate's
// key over its origin.
TEST_F(RankCall, TestServerVerifiesTheBoard) {
  kvr::testkey::KeyPair board;
  kvr::Bytes sn = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82};
  kvr::Bytes cert = kvr::testkey::makeCert(sn, 7, board.xy());
  // Each login needs a new challenge because one is used up by the first login. The checks are
  // EXPECT because ASSERT returns without a value and cannot be used in a lambda that returns one.
  auto challenge = [&] {
    json ans;
    EXPECT_TRUE(kvr::rankCall(srv.url(), "GET", "/api/v1/challenge", "", nullptr, &ans).ok());
    auto c = kvr::challengeFrom(ans);
    EXPECT_TRUE(c.ok());
    return c.value;
  };
  // The origin goes into the signed digest alone; the request is sent to srv in every case. That
  // allows a signature meant for another server to be presented here. The serial number is fixed,
  // so a changed certificate no longer fits it.
  auto login = [&](const kvr::Challenge& ch, const std::string& origin, const kvr::Bytes& certBytes,
                   kvr::LoginAns& ans) {
    kvr::Digest d = kvr::loginDigest(origin, ch.Bytes);
    kvr::LoginReq req{kvr::hexEncode(certBytes), "0A1B2C3D4E5F607182", ch.Text,
                      kvr::hexEncode(board.sign(d), true), kvr::Profile{"n", 1, "", {}}};
    ordered_json body = req;
    return kvr::rankCallInto(srv.url(), "POST", "/api/v1/device/login", "", &body, ans);
  };
  std::string origin = "http://127.0.0.1:" + std::to_string(srv.port());

  kvr::LoginAns ok;
  kvr::Challenge ch = challenge();
  ASSERT_TRUE(login(ch, origin, cert, ok).ok());
  EXPECT_TRUE(kvr::validToken(ok.Token));
  ASSERT_TRUE(ok.User);
  // The profile carried the number 1; the server looked up the name. Number 13 further down
  // becomes 東京都 in the same way.
  EXPECT_EQ((*ok.User)["prefName"], "北海道");

  kvr::LoginAns again;
  EXPECT_EQ(login(ch, origin, cert, again).code, 400);  // a challenge is good once

  kvr::LoginAns otherOrigin;
  // Everything but the signed origin is right, and the answer is 401. A used challenge or a
  // certificate that does not fit gets 400.
  EXPECT_EQ(login(challenge(), "https://ranking.example", cert, otherOrigin).code, 401);

  kvr::Bytes otherSN = cert;
  // Changes a single bit in a copy, so the challenge, the origin and the signature stay valid and
  // the certificate is the one thing wrong.
  otherSN[5] ^= 1;
  kvr::LoginAns mismatch;
  EXPECT_EQ(login(challenge(), origin, otherSN, mismatch).code, 400);

  // The token works for the profile and unregistering, once.
  ordered_json prof = kvr::Profile{"新しい", 13, "", {}};
  kvr::MeAns me;
  ASSERT_TRUE(kvr::rankCallInto(srv.url(), "POST", "/api/v1/me", ok.Token, &prof, me).ok());
  EXPECT_EQ((*me.User)["prefName"], "東京都");
  EXPECT_TRUE(kvr::rankCall(srv.url(), "DELETE", "/api/v1/me", ok.Token, nullptr, nullptr).ok());
  // The first DELETE removed the login, so the same token is now unknown. Status 401 with a text
  // naming the login is also the kind of answer on which the core's unregister clears its own
  // copy.
  kvr::apiError gone = kvr::rankCall(srv.url(), "DELETE", "/api/v1/me", ok.Token, nullptr, nullptr);
  EXPECT_EQ(gone.code, 401);
  EXPECT_NE(gone.msg.find("ログイン"), std::string::npos);
}

// kvr-rankd counts a report only with a snapshot the session's board signed over the session's
// current nonce, and each snapshot once.
TEST_F(RankCall, TestServerCountsEachSignedSnapshotOnce) {
  kvr::testkey::KeyPair board;
  const std::string snHex = "0A1B2C3D4E5F607182";
  kvr::Bytes sn = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82};
  kvr::Bytes cert = kvr::testkey::makeCert(sn, 7, board.xy());
  json chAns;
  ASSERT_TRUE(kvr::rankCall(srv.url(), "GET", "/api/v1/challenge", "", nullptr, &chAns).ok());
  auto ch = kvr::challengeFrom(chAns);
  ASSERT_TRUE(ch.ok());
  kvr::Digest d = kvr::loginDigest("http://127.0.0.1:" + std::to_string(srv.port()), ch.value.Bytes);
  ordered_json lb = kvr::LoginReq{kvr::hexEncode(cert), snHex, ch.value.Text,
                                  kvr::hexEncode(board.sign(d), true), kvr::Profile{"n", 1, "", {}}};
  kvr::LoginAns login;
  ASSERT_TRUE(kvr::rankCallInto(srv.url(), "POST", "/api/v1/device/login", "", &lb, login).ok());
  const std::string token = login.Token;

  // The board's serial number is a parameter so that a session for a foreign board can be
  // attempted with the same token.
  auto start = [&](const std::string& boardSN, kvr::SessionStartAns& a) {
    ordered_json b = kvr::SessionStartReq{boardSN, "台1", {3, 4, 5}, "", "ａｂｃ", "スーパー・ラッキー-7"};
    return kvr::rankCallInto(srv.url(), "POST", "/api/v1/session/start", token, &b, a);
  };
  // Builds the line a board would send. The signature covers the values, the serial number and the
  // nonce, so a line is tied to one step of one session. With seq 1 it reads
  // $SCNT,1,100,130,1,0,0,1,0,<signature>; the first number is hexadecimal, the others decimal.
  auto signedLine = [&](const std::string& nonce, uint32_t seq) {
    kvr::Snapshot s;
    s.Values = {seq, 100, 130, 1, 0, 0, seq};
    auto m = kvr::snapshotMessage(s, snHex, nonce);
    EXPECT_TRUE(m.ok());
    char head[32];
    std::snprintf(head, sizeof head, "$SCNT,%X", seq);
    std::string line = head;
    for (int k = 1; k < 7; k++) line += "," + std::to_string(s.Values[k]);
    return line + ",0," + kvr::hexEncode(board.sign(kvr::sha256(m.value)), true);
  };
  auto report = [&](const std::string& id, const std::string& scnt, bool fin, kvr::ReportAns& a) {
    ordered_json b = kvr::ReportReq{id, scnt, 10, 4, fin};
    return kvr::rankCallInto(srv.url(), "POST", "/api/v1/session/report", token, &b, a);
  };

  kvr::SessionStartAns other;
  // Eighteen hexadecimal digits like the real serial number, so the refusal is about whose board
  // it is and not about the form.
  EXPECT_EQ(start("FFFFFFFFFFFFFFFFFF", other).code, 403);  // not the logged-in board
  kvr::SessionStartAns s;
  ASSERT_TRUE(start(snHex, s).ok());
  EXPECT_EQ(s.Model, "m1002");  // matched by maker and name after normalisation
  EXPECT_EQ(s.Nonce.size(), 16u);

  std::string line = signedLine(s.Nonce, 1);
  kvr::ReportAns r;
  ASSERT_TRUE(report(s.SessionID, line, false, r).ok());
  ASSERT_TRUE(r.RankToday);
  EXPECT_EQ((*r.RankToday)["diff"], 1);
  EXPECT_TRUE(r.RankModelToday);
  // An accepted report hands out the next nonce, and the following snapshot has to be signed over
  // that one.
  EXPECT_NE(r.Nonce, s.Nonce);
  kvr::ReportAns again;
  EXPECT_EQ(report(s.SessionID, line, false, again).code, 400);  // the nonce has moved on
  kvr::ReportAns wrongNonce;
  // The signature itself is correct, but it was made over a nonce that this session did not give
  // out.
  EXPECT_EQ(report(s.SessionID, signedLine("00112233", 2), false, wrongNonce).code, 400);
  kvr::ReportAns unknown;
  EXPECT_EQ(report("s999", signedLine(r.Nonce, 2), false, unknown).code, 404);
  kvr::ReportAns fin;
  // The refused reports in between did not use up the nonce: the one from the first accepted
  // report is still good here.
  ASSERT_TRUE(report(s.SessionID, signedLine(r.Nonce, 2), true, fin).ok());
  kvr::ReportAns after;
  // The nonce signed here has been used by now too, yet the answer is 409 and not 400: the end of
  // the session takes precedence over the nonce.
  EXPECT_EQ(report(s.SessionID, signedLine(r.Nonce, 3), false, after).code, 409);
  json sessions = srv.call("GET", "/_rankd/sessions");
  ASSERT_EQ(sessions.size(), 1u);
  // The first report and the closing one. None of the refused attempts was counted.
  EXPECT_EQ(sessions[0]["reports"], 2);
  EXPECT_EQ(sessions[0]["ended"], true);
}

}  // namespace
