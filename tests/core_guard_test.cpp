// The loopback guard and the answer conventions, against the real core.
#include <gtest/gtest.h>

#include "base/embedded.h"
#include "support/core.h"

namespace {

using kvrtest::Core;
using kvrtest::request;

// Sends HTTP requests to a running core and compares status, body and headers with what is
// expected. The CoreGuard tests share one core process, started before the first of them and
// deleted after the last, so a test must leave it running and able to answer the next. They cover
// which Host, Origin and Sec-Fetch-Site values get through, caching headers, methods and body
// size. The CorePages test at the end starts a core of its own and checks page routes against the
// pages built in.
class CoreGuard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    core_ = new Core;
    // ASSERT_TRUE returns from the function on failure, which works here because the function
    // returns void. The core's error output goes into the message, since a failed start leaves no
    // answer to look at.
    ASSERT_TRUE(core_->start()) << core_->err();
  }
  static void TearDownTestSuite() {
    delete core_;
    core_ = nullptr;
  }
  static Core* core_;
};

// A pointer, so that no process is started during static initialization; SetUpTestSuite fills it
// when the suite runs.
Core* CoreGuard::core_ = nullptr;

struct GuardCase {
  const char* name;
  const char* method;
  const char* path;
  // A list of pairs and not a map, because a row may repeat a name: the "two Host headers" row
  // sends Host twice and expects 400.
  std::vector<std::pair<std::string, std::string>> headers;
  int status;
  const char* body;  // exact body for refusals, "" to skip
};

// The rows fix how far each check reaches. A foreign Host is refused with 403 even for the page
// "/", while a foreign Origin or a cross-site mark is refused for POST and for GET below /api/ but
// lets a GET of "/" through with 200.
TEST_F(CoreGuard, RequestTable) {
  const std::string port = std::to_string(core_->port());
  const std::vector<GuardCase> cases = {
      {"foreign host, page", "GET", "/", {{"Host", "evil.example:" + port}}, 403, "forbidden host\n"},
      {"foreign host, api", "GET", "/api/info", {{"Host", "evil.example"}}, 403, "forbidden host\n"},
      {"rebinding name", "POST", "/api/info", {{"Host", "localhost.evil.example"}}, 403,
       "forbidden host\n"},
      {"no host", "GET", "/api/info", {{"Host", ""}}, 403, "forbidden host\n"},
      {"127.0.0.1 with port", "GET", "/api/info", {{"Host", "127.0.0.1:" + port}}, 200, ""},
      {"localhost without port", "GET", "/api/info", {{"Host", "localhost"}}, 200, ""},
      {"[::1] with port", "GET", "/api/info", {{"Host", "[::1]:" + port}}, 200, ""},
      {"::1 bare", "GET", "/api/info", {{"Host", "::1"}}, 200, ""},
      {"cross-site POST", "POST", "/api/info", {{"Sec-Fetch-Site", "cross-site"}}, 403,
       "forbidden\n"},
      {"cross-site GET below /api/", "GET", "/api/state", {{"Sec-Fetch-Site", "cross-site"}}, 403,
       "forbidden\n"},
      {"cross-site GET of a page", "GET", "/", {{"Sec-Fetch-Site", "cross-site"}}, 200, ""},
      {"same-origin POST", "POST", "/api/info", {{"Sec-Fetch-Site", "same-origin"}}, 200, ""},
      {"cross-site mark in capitals", "POST", "/api/info", {{"Sec-Fetch-Site", "Cross-Site"}}, 403,
       "forbidden\n"},
      {"two Host headers", "GET", "/api/info",
       {{"Host", "localhost:" + port}, {"Host", "localhost:" + port}}, 400, "リクエストが正しくありません\n"},
      {"loopback and foreign Host", "GET", "/", {{"Host", "localhost:" + port}, {"Host", "evil.example"}},
       400, "リクエストが正しくありません\n"},
      {"origin localhost other port", "POST", "/api/info", {{"Origin", "http://localhost:3000"}},
       200, ""},
      {"origin null", "POST", "/api/info", {{"Origin", "null"}}, 200, ""},
      {"origin [::1]", "POST", "/api/info", {{"Origin", "http://[::1]:8765"}}, 200, ""},
      {"foreign origin POST", "POST", "/api/info", {{"Origin", "https://evil.example"}}, 403,
       "forbidden origin\n"},
      {"foreign origin GET below /api/", "GET", "/api/info", {{"Origin", "https://evil.example"}},
       403, "forbidden origin\n"},
      {"foreign origin GET of a page", "GET", "/", {{"Origin", "https://evil.example"}}, 200, ""},
      {"unparsable origin", "POST", "/api/info", {{"Origin", "localhost"}}, 403,
       "forbidden origin\n"},
      {"origin with credentials", "POST", "/api/info", {{"Origin", "http://evil@localhost"}}, 403,
       "forbidden origin\n"},
      {"origin lookalike", "POST", "/api/info", {{"Origin", "http://localhost.evil.example"}}, 403,
       "forbidden origin\n"},
  };
  for (const auto& c : cases) {
    auto r = request(core_->port(), c.method, c.path, "", c.headers);
    EXPECT_EQ(r.status, c.status) << c.name;
    // An empty string starts with its terminating zero, so rows with "" check the status alone.
    // Refusals must match to the byte, newline included, and come as plain text.
    if (*c.body) {
      EXPECT_EQ(r.body, c.body) << c.name;
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.name;
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.name;
    }
  }
}

TEST_F(CoreGuard, PagesAndStaticFilesAreNotCached) {
  auto root = core_->get("/");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(root.header("Cache-Control"), "no-store");
  auto view = core_->get("/view");
  auto widget = core_->get("/widget");
  // The two routes are compared with each other and not with 200, so this also holds when the page
  // is not built in and both answer 404.
  EXPECT_EQ(view.status, widget.status);
  EXPECT_EQ(view.body, widget.body);
  EXPECT_EQ(widget.header("Cache-Control"), "no-store");

  auto font = core_->get("/fonts/OFL.txt");
  EXPECT_EQ(font.status, 200);
  EXPECT_EQ(font.header("Cache-Control"), "no-store");
  EXPECT_NE(font.body.find("SIL OPEN FONT LICENSE"), std::string::npos);

  // A script that does not exist, a bare folder, and a step up out of the root, once plain and
  // once percent-encoded.
  for (const char* missing : {"/nothing.js", "/fonts/", "/../CMakeLists.txt", "/%2e%2e/x"}) {
    auto r = core_->get(missing);
    EXPECT_EQ(r.status, 404) << missing;
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << missing;
  }
}

TEST_F(CoreGuard, JSONAnswersAndQuitMethod) {
  auto info = core_->get("/api/info");
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(info.header("Cache-Control"), "no-store");
  // Stops the test here, because back() on an empty string is undefined.
  ASSERT_FALSE(info.body.empty());
  EXPECT_EQ(info.body.back(), '\n');
  // A literal, so this line must change together with the core's version.
  EXPECT_EQ(info.json()["version"], "2.0.51");

  // POST is left out on purpose: it would end the core the other tests share.
  for (const char* method : {"GET", "PUT", "DELETE"}) {
    auto r = request(core_->port(), method, "/api/quit");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.body, "POST only\n") << method;
  }
  EXPECT_EQ(core_->get("/api/info").status, 200) << "still running";
}

TEST_F(CoreGuard, BodiesAreBounded) {
  // Far above any route's limit: refused before the body is read.
  auto big = request(core_->port(), "POST", "/api/state", "",
                     {{"Content-Length", std::to_string(64u << 20)}, {"Content-Type", "application/json"}},
                     std::chrono::seconds(10));
  // The header announces 64 << 20 = 67108864 bytes while the body passed is empty, so a core that
  // waited for the rest would not answer 413 in time.
  EXPECT_EQ(big.status, 413);
  // A body the route does not want still gets a proper answer and does not disturb the server.
  auto small = request(core_->port(), "POST", "/api/state?m=2", "{\"x\":1}",
                       {{"Content-Type", "multipart/form-data; boundary=zz"}});
  EXPECT_EQ(small.status, 200);
  // The id matches m=2 from the query, which shows the request reached its route despite a body
  // that is not valid multipart.
  EXPECT_EQ(small.json()["stats"]["id"], 2);
  EXPECT_EQ(core_->get("/api/info").status, 200);
}

}  // namespace

namespace {

// A page route answers its page once this build carries it, and 404 before: never an empty 200.
TEST(CorePages, APageNotBuiltYetIsNotFound) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start()) << core.err();
  for (auto [path, file] : {std::pair{"/", "console.html"}, std::pair{"/editor", "editor.html"},
                            std::pair{"/view", "view.html"}, std::pair{"/widget", "view.html"}}) {
    auto r = core.get(path);
    // Asked in the test's own process, not in the core's, so the test program and the core must be
    // built with the same set of pages.
    if (kvr::findEmbedded(file)) {
      EXPECT_EQ(r.status, 200) << path;
      EXPECT_FALSE(r.body.empty()) << path;
      EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8") << path;
    } else {
      EXPECT_EQ(r.status, 404) << path;
      EXPECT_EQ(r.body, "404 page not found\n") << path;
    }
  }
}

}  // namespace
