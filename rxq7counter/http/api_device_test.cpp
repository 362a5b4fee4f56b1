#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "http/http.h"

namespace kvr {
namespace {

// The command endpoint announces the machine as changed whatever the command did — an unknown
// command included — but not for a body it cannot read.
TEST(ApiCmd, ChangeNotificationEvenForAnUnknownCommand) {
  char tmpl[] = "/tmp/kvr-apicmd-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  auto app = NewApp(dir);
  Routes r;
  addDeviceRoutes(r);
  const Route* cmd = r.match("/api/cmd");
  ASSERT_NE(cmd, nullptr);
  struct Case {
    std::string body;
    int status;
    int64_t raised;  // change counter of machine 2
  } cases[] = {
      {R"({"m":2,"cmd":"explode"})", 400, 1},
      {R"({"m":2,"cmd":"stop"})", 200, 1},
      {R"({"m":2,"cmd":"devVer"})", 400, 1},
      {R"({"m":2,"cmd":1})", 400, 0},
      {R"({"m":9,"cmd":"stop"})", 400, 0},
  };
  for (const auto& c : cases) {
    httplib::Request req;
    req.method = "POST";
    req.path = "/api/cmd";
    httplib::Response res;
    Ctx ctx{*app, req, res, c.body, nullptr};
    int64_t before = app->slot(1).ver();
    cmd->fn(ctx);
    EXPECT_EQ(res.status, c.status) << c.body << " " << res.body;
    EXPECT_EQ(app->slot(1).ver() - before, c.raised) << c.body;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvr
