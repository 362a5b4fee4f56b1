// The ranking endpoints that need neither a board nor a server, through the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "http/http.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Gives each test its own App over a fresh temporary directory and a route table holding the
// ranking routes alone. Requests go straight into dispatch, so the handlers run on the test's own
// thread without a listening socket.
class RankModelEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
    // buffer and not a constant.
    std::string t = (fs::temp_directory_path() / "kvr-apirank-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
    app = NewApp(dir_);
    addRankRoutes(routes);
    AppLock lk(app->mu);
    app->cfg.MachineCount = 2;
  }
  void TearDown() override { fs::remove_all(dir_); }

  httplib::Response post(const std::string& path, const std::string& body,
                         const std::string& method = "POST") {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers.emplace("Host", "127.0.0.1:8765");
    req.headers.emplace("Content-Type", "application/json");
    req.headers.emplace("Content-Length", std::to_string(body.size()));
    // Hands over the whole body in one piece; the multipart half refuses. The body is captured by
    // reference, which holds because dispatch has finished before post returns.
    httplib::ContentReader reader(
        [&body](httplib::ContentReceiver recv) { return recv(body.data(), body.size()); },
        [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return false; });
    httplib::Response res;
    dispatch(*app, routes, req, res, &reader);
    return res;
  }

  std::string dir_;
  std::shared_ptr<App> app;
  Routes routes;
};

TEST_F(RankModelEndpoint, TakesModelIdsOfTheServersFormOnly) {
  struct {
    std::string body;
    bool ok;
    std::string stored;  // machine 1's rankModel afterwards
  } cases[] = {
      {R"({"m":1,"model":"m123"})", true, "m123"},
      {R"({"m":1,"model":"m12345678901"})", true, "m12345678901"},  // m and 11 digits
      {R"({"m":1,"model":"m123456789012"})", false, "m12345678901"},  // 12 digits
      {R"({"m":1,"model":"x12"})", false, "m12345678901"},
      {R"({"m":1,"model":"m"})", false, "m12345678901"},
      {R"({"m":1,"model":"m12a"})", false, "m12345678901"},
      {R"({"m":1,"model":5})", false, "m12345678901"},
      {R"({"m":3,"model":"m1"})", false, "m12345678901"},  // above the machine count
      {R"({"m":0,"model":"m1"})", false, "m12345678901"},
      {R"({"m":1,"model":""})", true, ""},  // clears it
      {"not json", false, ""},
  };
  // The rows share one app and run in order: a refused row expects the id left by the last
  // accepted one, so moving a row changes what its neighbours must expect.
  for (const auto& c : cases) {
    auto r = post("/api/rank/model", c.body);
    EXPECT_EQ(r.status, c.ok ? 200 : 400) << c.body << " -> " << r.body;
    if (c.ok) {
      EXPECT_EQ(r.body, "{\"ok\":true}\n") << c.body;
    } else {
      EXPECT_EQ(r.body, "{\"error\":\"リクエストが正しくありません\"}\n") << c.body;
    }
    // The handler takes this same lock inside post, so it is taken here only after the answer and
    // released before the next row.
    AppLock lk(app->mu);
    EXPECT_EQ(app->slot(0).Set.RankModel, c.stored) << c.body;
  }
  // Machine 2 is configured; the change is saved with the machine and announced.
  int64_t ver;
  {
    AppLock lk(app->mu);
    ver = app->slot(1).ver();
  }
  ASSERT_EQ(post("/api/rank/model", R"({"m":2,"model":"m77"})").status, 200);
  AppLock lk(app->mu);
  EXPECT_EQ(app->slot(1).Set.RankModel, "m77");
  EXPECT_TRUE(app->slot(1).unsaved());
  EXPECT_GT(app->slot(1).ver(), ver);
}

TEST_F(RankModelEndpoint, PostOnlyAndRequestsNeedALogin) {
  auto g = post("/api/rank/model", R"({"m":1,"model":"m1"})", "GET");
  EXPECT_EQ(g.status, 405);
  // The login is checked before the method is looked at or the body parsed, so with no token
  // stored both methods get the same refusal and no ranking server is contacted.
  for (const char* method : {"GET", "POST"}) {
    auto r = post("/api/rank/request", R"({"maker":"a","name":"b"})", method);
    EXPECT_EQ(r.status, 400) << method;
    EXPECT_EQ(r.body, "{\"error\":\"リクエストするには、先にランキングに登録してください\"}\n");
  }
}

}  // namespace
}  // namespace kvr
