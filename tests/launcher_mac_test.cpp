// The launcher over the macOS desktop layer (platform_mac.cpp, built here as
// kvr-launcher-mac-test) with stand-ins for open and osascript: the Library folders, the alert
// through osascript, and Chrome, then Edge, then the default browser. The stand-in open answers
// "open -Ra <application>" with 0 when apps/<application> exists in the test's folder, and fails
// "open -na <application>" when apps/<application>.broken exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_env.h"

namespace {

using launchertest::consoleArgs;
using launchertest::consoleURL;
using launchertest::jsonAnswer;
using launchertest::LauncherEnv;
using launchertest::Layer;
using launchertest::Peer;
using launchertest::slurp;
using launchertest::spit;
using kvrtest::freePort;
using Calls = std::vector<std::vector<std::string>>;
namespace fs = std::filesystem;

// The stand-in for open, with the applications the case installs.
void macOpen(const LauncherEnv& env, const std::vector<std::string>& apps,
             const std::vector<std::string>& broken = {}) {
  const std::string dir = env.root() + "/apps";
  fs::create_directories(dir);
  for (const auto& a : apps) spit(dir + "/" + a, "");
  for (const auto& a : broken) spit(dir + "/" + a + ".broken", "");
  env.stub("open", 0,
           "if [ \"$1\" = -Ra ]; then [ -e '" + dir + "'/\"$2\" ] && exit 0; exit 1; fi\n"
           "if [ \"$1\" = -na ] && [ -e '" + dir + "'/\"$2\".broken ]; then exit 1; fi\n");
}

std::vector<std::string> osascript(const std::string& message) {
  return {"osascript", "-e", "on run argv",
          "-e", "display alert (item 1 of argv) message (item 2 of argv) as critical",
          "-e", "end run", "KORVAN LIVE COUNTER", message};
}

std::vector<std::string> appWindow(const char* app, const LauncherEnv& env, int port) {
  std::vector<std::string> c{"open", "-na", app, "--args"};
  auto a = consoleArgs(env.base(), port);
  c.insert(c.end(), a.begin(), a.end());
  return c;
}

TEST(LauncherMac, ConsoleOpensInChromeElseEdgeElseTheDefaultBrowser) {
  const int port = freePort();
  Peer core(port, [](const std::string& head) -> std::string {
    if (head.rfind("GET /api/info ", 0) == 0) return jsonAnswer(R"({"version":"2.0.51"})");
    return "";
  });
  ASSERT_TRUE(core.ok());
  const std::vector<std::string> chrome{"open", "-Ra", "Google Chrome"};
  const std::vector<std::string> edge{"open", "-Ra", "Microsoft Edge"};
  struct Case {
    const char* what;
    std::vector<std::string> apps, broken;
    std::function<Calls(const LauncherEnv&)> want;
  };
  const Case cases[] = {
      {"both", {"Google Chrome", "Microsoft Edge"}, {},
       [&](const LauncherEnv& e) { return Calls{chrome, appWindow("Google Chrome", e, port)}; }},
      {"Edge only", {"Microsoft Edge"}, {},
       [&](const LauncherEnv& e) { return Calls{chrome, edge, appWindow("Microsoft Edge", e, port)}; }},
      {"Chrome does not start", {"Google Chrome", "Microsoft Edge"}, {"Google Chrome"},
       [&](const LauncherEnv& e) {
         return Calls{chrome, appWindow("Google Chrome", e, port), edge, appWindow("Microsoft Edge", e, port)};
       }},
      {"neither", {}, {},
       [&](const LauncherEnv&) { return Calls{chrome, edge, {"open", "--", consoleURL(port)}}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherEnv env(Layer::Mac);
    env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
    macOpen(env, c.apps, c.broken);
    auto r = env.run();
    EXPECT_EQ(r.status, 0) << r.err;
    Calls want = c.want(env);
    env.waitCalls(want.size());
    EXPECT_EQ(env.calls(), want);
  }
}

// The real core started from below "Application Support" (a folder name with a space).
TEST(LauncherMac, InstallsUnderTheLibraryFoldersAndStartsTheCore) {
  LauncherEnv env(Layer::Mac);
  const int port = freePort();
  env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
  macOpen(env, {"Google Chrome"});
  auto r = env.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(slurp(env.corePath()) == launchertest::coreImage());
  auto cores = env.cores();
  ASSERT_EQ(cores.size(), 1u);
  EXPECT_EQ(cores[0].argv, (std::vector<std::string>{env.corePath(), "-dir", env.data(), "-nobrowser"}));
  EXPECT_EQ(::getsid(cores[0].pid), cores[0].pid);
  EXPECT_EQ(launchertest::readLink("/proc/" + std::to_string(cores[0].pid) + "/cwd"), env.base());
  EXPECT_EQ(launchertest::readLink("/proc/" + std::to_string(cores[0].pid) + "/fd/1"), env.logFile());
  EXPECT_EQ(kvrtest::request(port, "GET", "/api/info").json()["version"], "2.0.51");
  EXPECT_EQ(env.calls(), (Calls{{"open", "-Ra", "Google Chrome"}, appWindow("Google Chrome", env, port)}));
  EXPECT_EQ(env.stopCore(cores[0].pid), 0);
}

// The real core started on a port that is bound and not listening: it cannot bind and ends at once.
TEST(LauncherMac, AlertsGoThroughOsascriptNamingTheLibraryLog) {
  LauncherEnv env(Layer::Mac);
  const int port = freePort();
  env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
  macOpen(env, {});
  env.stub("osascript");
  Peer bound(port, nullptr, /*listen=*/false);
  ASSERT_TRUE(bound.ok());

  auto r = env.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(env.calls(), (Calls{osascript("KVR が起動直後に終了しました。\n"
                                          "詳しくは ~/Library/Logs/KVR/kvr.log を確認してください。")}));
  EXPECT_NE(slurp(env.home() + "/Library/Logs/KVR/kvr.log").find(" 起動 =====\n"), std::string::npos);
}

// The message reaches osascript as an argument, with a double quote of the home folder's name
// shown as a single quote.
TEST(LauncherMac, AlertTextIsAnArgumentWithoutDoubleQuotes) {
  LauncherEnv env(Layer::Mac, "a\"b\\c");
  env.stub("osascript");
  spit(env.home() + "/Library", "a file, not a folder");
  auto r = env.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(env.calls(), (Calls{osascript("フォルダを作れません：" + env.root() +
                                          "/a'b\\c/Library/Application Support/KVR/bin")}));
}

}  // namespace
