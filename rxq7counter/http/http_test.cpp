/*
 * Exercises the route table, the loopback guard, the answer functions and the dispatcher's body
 * handling by building httplib requests and responses by hand and passing them straight to the
 * functions. The first tests take the pieces one at a time. The Dispatch fixture then sends POSTs
 * through the whole path: the guard, the route lookup, the counted body read and the handler. Its
 * handlers record the body they got, so a test can tell a request refused before the handler from
 * one answered after it.
 */
#include "http/http.h"

#include <gtest/gtest.h>

#include "app/app.h"

namespace kvr {
namespace {

TEST(Routes, ExactPrefixLongestAndFallback) {
  Routes r;
  // "/" is added first and shorter paths before longer ones, so a lookup that stopped at its first
  // hit would fail. "/img/deep/x.png" hits "/", "/img/" and "/img/deep/", and the last wins by
  // length.
  for (const char* p : {"/", "/img/", "/img/deep/", "/api/info", "/api/bgm", "/api/bgm/open", "/view"}) {
    r.add(p, [](Ctx&) {});
  }
  struct Case {
    const char* path;
    const char* route;
  };
  const Case cases[] = {
      {"/", "/"},
      {"/common.js", "/"},
      {"/api/info", "/api/info"},
      {"/api/info/", "/"},       // exact paths match only exactly
      {"/api/infox", "/"},
      {"/api/bgm/open", "/api/bgm/open"},
      {"/api/bgm", "/api/bgm"},
      {"/img/", "/img/"},
      {"/img/a/b.png", "/img/"},
      {"/img/deep/x.png", "/img/deep/"},  // the longer prefix wins
      {"/img", "/"},
      {"/view", "/view"},
      {"/viewer", "/"},
  };
  for (const auto& c : cases) {
    const Route* m = r.match(c.path);
    ASSERT_NE(m, nullptr) << c.path;
    EXPECT_EQ(m->path, c.route) << c.path;
  }
  Routes empty;
  // Without a "/" route nothing catches the rest; callRoute turns this nullptr into a 404.
  EXPECT_EQ(empty.match("/x"), nullptr);
}

TEST(Guard, HostHeaderAndOrigin) {
  struct HostCase {
    const char* in;
    const char* host;
  };
  // A port is cut off only after a closing bracket or at a single colon. "[::1]" therefore keeps
  // its brackets and "::1" stays whole, which is why localOnly accepts both spellings.
  const HostCase hosts[] = {
      {"localhost:8765", "localhost"}, {"localhost", "localhost"}, {"127.0.0.1:1", "127.0.0.1"},
      {"[::1]:8765", "::1"},           {"[::1]", "[::1]"},         {"::1", "::1"},
      {"evil.example:80", "evil.example"}, {"", ""},
  };
  for (const auto& c : hosts) EXPECT_EQ(hostOfHostHeader(c.in), c.host) << c.in;

  struct OriginCase {
    const char* origin;
    bool ok;
  };
  // The scheme may be anything made of legal characters, but the host is compared whole and
  // case-sensitively: a loopback name used as a prefix fails, and so does LOCALHOST.
  const OriginCase origins[] = {
      {"http://localhost:8765", true},  {"http://localhost", true},
      {"https://127.0.0.1:3000", true}, {"http://[::1]:8765", true},
      {"chrome-extension://localhost", true},
      {"http://evil.example", false},   {"http://localhost.evil.example", false},
      {"http://127.0.0.1.evil", false}, {"localhost", false},
      {"http://", false},               {"://localhost", false},
      {"http://user@localhost", false}, {"http://[::1", false},
      {"http://[::1]x", false},         {"http://LOCALHOST", false},
  };
  for (const auto& c : origins) EXPECT_EQ(loopbackOrigin(c.origin), c.ok) << c.origin;
}

TEST(Guard, MethodAndPlaceDecideWhichChecksApply) {
  // Every request gets a Host that passes, so a refusal can only come from the later checks.
  auto req = [](const char* method, const char* path,
                std::vector<std::pair<std::string, std::string>> h) {
    httplib::Request r;
    r.method = method;
    r.path = path;
    r.headers.emplace("Host", "localhost:8765");
    for (auto& [k, v] : h) r.headers.emplace(k, v);
    return r;
  };
  const std::pair<std::string, std::string> cross{"Sec-Fetch-Site", "cross-site"};
  const std::pair<std::string, std::string> evil{"Origin", "https://evil.example"};
  // GET and HEAD outside /api/ return before either browser header is looked at.
  EXPECT_EQ(localOnly(req("GET", "/", {cross, evil})).status, 0);
  EXPECT_EQ(localOnly(req("HEAD", "/img/a.png", {cross})).status, 0);
  EXPECT_EQ(localOnly(req("POST", "/", {cross})).text, "forbidden");
  EXPECT_EQ(localOnly(req("GET", "/api/events", {cross})).text, "forbidden");
  EXPECT_EQ(localOnly(req("GET", "/api/events", {evil})).text, "forbidden origin");
  // OPTIONS is not one of the two exempt methods, so even a page path has its Origin checked.
  EXPECT_EQ(localOnly(req("OPTIONS", "/view", {evil})).text, "forbidden origin");
  // An Origin of "null" is treated like a missing one.
  EXPECT_EQ(localOnly(req("POST", "/api/cmd", {{"Origin", "null"}})).status, 0);
  // The browser's mark is a token: its case does not matter.
  for (const char* mark : {"Cross-Site", "CROSS-SITE", "cross-SITE"}) {
    EXPECT_EQ(localOnly(req("POST", "/api/cmd", {{"Sec-Fetch-Site", mark}})).text, "forbidden") << mark;
  }
  EXPECT_EQ(localOnly(req("POST", "/api/cmd", {{"Sec-Fetch-Site", "Same-Origin"}})).status, 0);
}

TEST(Guard, TwoHostHeadersAreRefused) {
  httplib::Request r;
  r.method = "GET";
  r.path = "/api/info";
  r.headers.emplace("Host", "localhost:8765");
  EXPECT_EQ(localOnly(r).status, 0);
  // httplib compares header names without case, so "host" counts as a second Host. Two values are
  // refused even when they are equal.
  r.headers.emplace("host", "localhost:8765");
  Refusal both = localOnly(r);
  EXPECT_EQ(both.status, 400);
  EXPECT_EQ(both.text, "リクエストが正しくありません");
}

TEST(MachineIdx, OnlyOneToFourSelect) {
  // Whatever does not select a machine falls back to index 0, including trailing text, a leading
  // space and a number too large to hold. A leading zero is accepted: "03" gives index 2.
  const std::pair<const char*, int> cases[] = {
      {"1", 0}, {"2", 1}, {"4", 3}, {"0", 0}, {"5", 0}, {"-2", 0}, {"", 0},
      {"x", 0}, {"3x", 0}, {"03", 2}, {"99999999999999999999", 0}, {" 2", 0},
  };
  for (auto [in, want] : cases) EXPECT_EQ(machineIdxOf(in), want) << in;
  httplib::Request r;
  EXPECT_EQ(machineIdx(r), 0);
  r.params.emplace("m", "3");
  EXPECT_EQ(machineIdx(r), 2);
}

TEST(Answers, JSONAndErrors) {
  httplib::Response res;
  httpErr(res, "リクエストが正しくありません");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.body, "{\"error\":\"リクエストが正しくありません\"}\n");
  EXPECT_EQ(res.get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(res.get_header_value("Cache-Control"), "no-store");

  httplib::Response ok;
  writeJSON(ok, nlohmann::json{{"t", "<b>&"}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"t\":\"\\u003cb\\u003e\\u0026\"}\n");

  // writeJSONText fills in 200 only while the status is still unset (zero or below), so a handler
  // may choose its own success status first.
  httplib::Response kept;
  kept.status = 201;
  writeJSON(kept, nlohmann::json::array());
  EXPECT_EQ(kept.status, 201);
  EXPECT_EQ(kept.body, "[]\n");

  httplib::Response plain;
  plainErr(plain, 405, "POST only");
  EXPECT_EQ(plain.body, "POST only\n");
  EXPECT_EQ(plain.get_header_value("X-Content-Type-Options"), "nosniff");
}

// The body handling of the dispatcher, with a fake body stream.
class Dispatch : public ::testing::Test {
 protected:
  // One route of each kind: the ordinary one gets c.body already filled, the streamed one has to
  // pull its body through readBody. The tiny limits, 16 and 32 bytes, can be crossed with short
  // strings.
  Dispatch() {
    routes.add("/api/small", [this](Ctx& c) {
      seen = c.body;
      writeJSON(c.res, nlohmann::json{{"n", c.body.size()}});
    }, 16);
    routes.addStreamed("/api/up", [this](Ctx& c) {
      std::string got;
      std::string e = c.readBody([&](std::string_view p) {
        got.append(p);
        return true;
      });
      seen = got;
      if (!e.empty()) return httpErr(c.res, e);
      writeJSON(c.res, nlohmann::json{{"n", got.size()}});
    }, 32);
  }
  // With declare, callRoute can refuse by Content-Length before reading. Without it the declared
  // length counts as 0, and only the running total in readBody can notice an oversized body.
  httplib::Response run(const char* path, const std::string& body, bool declare = true) {
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    req.headers.emplace("Host", "127.0.0.1:8765");
    req.headers.emplace("Content-Type", "multipart/form-data; boundary=x");
    if (declare) req.headers.emplace("Content-Length", std::to_string(body.size()));
    else req.headers.emplace("Transfer-Encoding", "chunked");
    httplib::ContentReader reader(
        [&body, &req](httplib::ContentReceiver recv) {
          // The frame hides a multipart type while it reads the raw bytes.
          EXPECT_EQ(req.get_header_value("Content-Type"), "application/octet-stream");
          // Pieces of five bytes make the limit fall inside the stream: 16 bytes arrive as 5, 5, 5
          // and 1. A false from recv ends the read as a failure.
          for (size_t i = 0; i < body.size(); i += 5) {
            if (!recv(body.data() + i, std::min<size_t>(5, body.size() - i))) return false;
          }
          return true;
        },
        [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return false; });
    httplib::Response res;
    dispatch(app, routes, req, res, &reader);
    // The type must be back after every outcome, including a read cut off halfway and a refusal
    // before any read.
    EXPECT_EQ(req.get_header_value("Content-Type"), "multipart/form-data; boundary=x");
    return res;
  }
  App app;
  Routes routes;
  // The last body a handler recorded; it keeps its old value when the handler is never called.
  std::string seen;
};

TEST_F(Dispatch, WholeBodiesUpToTheRouteLimit) {
  auto r = run("/api/small", "0123456789abcdef");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(seen, "0123456789abcdef");
  seen = "untouched";
  // 17 declared bytes exceed 16, so the answer comes before the reader is used.
  auto big = run("/api/small", std::string(17, 'x'));
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body, "{\"error\":\"送信データが大きすぎます（上限 16 bytes）\"}\n");
  EXPECT_EQ(seen, "untouched");
  EXPECT_EQ(big.get_header_value("Connection"), "close");
  // The total runs 5, 10, 15, 20; the fourth piece passes 16 and stops the read, and the handler
  // is not called.
  auto chunked = run("/api/small", std::string(40, 'y'), false);  // no length: counted while read
  EXPECT_EQ(chunked.status, 413);
  EXPECT_EQ(seen, "untouched");
}

TEST_F(Dispatch, StreamedBodiesAreCountedToo) {
  // Exactly 32 bytes still pass: the limit itself is allowed.
  auto r = run("/api/up", std::string(32, 'a'), false);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(seen.size(), 32u);
  // Whatever the handler made of the cut-off read, the answer is the route's limit.
  auto over = run("/api/up", std::string(50, 'b'), false);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body, "{\"error\":\"送信データが大きすぎます（上限 32 bytes）\"}\n");
  // tooLarge starts from a fresh response, so no header of the handler's own answer is left beside
  // the new one.
  EXPECT_EQ(over.get_header_value_count("Content-Type"), 1u);
  EXPECT_LE(seen.size(), 32u);
  EXPECT_EQ(over.get_header_value("Connection"), "close");
}

}  // namespace
}  // namespace kvr
