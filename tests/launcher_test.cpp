// The launcher over the Linux desktop layer: install by content hash (a damaged copy replaced), the
// start of the core in its own session, the port rule, a core that is already there (same
// version, older version that quits or stays, not our core), a core that cannot start, the alerts
// and the browser preference. See launcher_env.h for the harness.
#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_env.h"

namespace {

using launchertest::consoleArgs;
using launchertest::consoleURL;
using launchertest::coreImage;
using launchertest::coreName;
using launchertest::jsonAnswer;
using launchertest::LauncherEnv;
using launchertest::Peer;
using launchertest::slurp;
using launchertest::spit;
using kvrtest::freePort;
using kvrtest::waitUntil;
using Calls = std::vector<std::vector<std::string>>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kExitedAtOnce = "KVR が起動直後に終了しました。\n詳しくは ";
const std::string kSeeLogEnd = " を確認してください。";

Calls zenity(const std::string& text) {
  return {{"zenity", "--error", "--no-markup", "--title", "KORVAN LIVE COUNTER", "--text", text}};
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// "\n===== 2026-10-18 22:30:05 起動 =====\n" with any date and time.
bool hasStartLine(const std::string& log) {
  const std::string head = "\n===== ", tail = " 起動 =====\n";
  for (size_t pos = log.find(head); pos != std::string::npos; pos = log.find(head, pos + 1)) {
    std::string stamp = log.substr(pos + head.size(), 19);
    if (log.compare(pos + head.size() + 19, tail.size(), tail) != 0) continue;
    bool ok = stamp.size() == 19;
    for (size_t i = 0; ok && i < stamp.size(); i++) {
      char want = "0000-00-00 00:00:00"[i];
      ok = want == '0' ? (stamp[i] >= '0' && stamp[i] <= '9') : stamp[i] == want;
    }
    if (ok) return true;
  }
  return false;
}

TEST(Launcher, FreshStartInstallsTheCoreInItsOwnSessionAndOpensTheConsole) {
  LauncherEnv env;
  const int port = freePort();
  env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
  env.stub("xdg-open");
  env.stub("google-chrome");
  // Left by earlier versions: an older core, a temporary file of another version and one of the
  // current name. A file of another name is not ours to remove.
  spit(env.bin() + "/KVR-core-0123456789ab", "old core");
  spit(env.bin() + "/KVR-core-ba9876543210.tmp", "half written");
  spit(env.bin() + "/" + coreName() + ".tmp", "half written");
  spit(env.bin() + "/notes.txt", "mine");

  auto r = env.run();
  ASSERT_EQ(r.status, 0) << r.err;

  EXPECT_EQ(LauncherEnv::names(env.bin()), (std::vector<std::string>{coreName(), "notes.txt"}));
  EXPECT_TRUE(slurp(env.corePath()) == coreImage()) << "the carried bytes, unchanged";
  struct stat st {};
  ASSERT_EQ(::stat(env.corePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  auto cores = env.cores();
  ASSERT_EQ(cores.size(), 1u);
  const pid_t pid = cores[0].pid;
  EXPECT_EQ(cores[0].argv, (std::vector<std::string>{env.corePath(), "-dir", env.data(), "-nobrowser"}));
  EXPECT_EQ(::getsid(pid), pid) << "leads a session of its own";
  const std::string fd = "/proc/" + std::to_string(pid);
  EXPECT_EQ(launchertest::readLink(fd + "/cwd"), env.base());
  EXPECT_EQ(launchertest::readLink(fd + "/fd/0"), "/dev/null");
  EXPECT_EQ(launchertest::readLink(fd + "/fd/1"), env.logFile());
  EXPECT_EQ(launchertest::readLink(fd + "/fd/2"), env.logFile());

  // The console was opened once the port answered, in an app window of the first browser.
  env.waitCalls(1);
  EXPECT_EQ(env.calls(), (Calls{[&] {
              std::vector<std::string> c{"google-chrome"};
              auto a = consoleArgs(env.base(), port);
              c.insert(c.end(), a.begin(), a.end());
              return c;
            }()}));
  auto info = kvrtest::request(port, "GET", "/api/info");
  EXPECT_EQ(info.json()["version"], "2.0.51");

  std::string log = slurp(env.logFile());
  EXPECT_TRUE(hasStartLine(log)) << log;
  EXPECT_NE(log.find("KORVAN LIVE COUNTER  Ver 2.0.51"), std::string::npos) << "the core writes there";
  EXPECT_EQ(env.stopCore(pid), 0);
}

TEST(Launcher, CoreAlreadyListeningOnlyGetsTheConsoleOpened) {
  struct Case {
    const char* what;
    const char* info;  // body of /api/info; nullptr: the connection is closed without an answer
  };
  for (const Case c : {Case{"the same version", R"({"version":"2.0.51","appName":"KORVAN LIVE COUNTER"})"},
                       Case{"something that is not our core", nullptr},
                       Case{"an answer without a version", R"({"appName":"x"})"}}) {
    SCOPED_TRACE(c.what);
    LauncherEnv env;
    const int port = freePort();
    env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
    env.stub("xdg-open");
    Peer peer(port, [&](const std::string& head) -> std::string {
      if (c.info && head.rfind("GET /api/info ", 0) == 0) return jsonAnswer(c.info);
      return "";
    });
    ASSERT_TRUE(peer.ok());
    auto r = env.run();
    EXPECT_EQ(r.status, 0) << r.err;
    env.waitCalls(1);
    EXPECT_EQ(env.calls(), (Calls{{"xdg-open", consoleURL(port)}}));
    EXPECT_TRUE(LauncherEnv::names(env.bin()).empty()) << "nothing installed";
    EXPECT_FALSE(fs::exists(env.logFile())) << "nothing logged";
    EXPECT_TRUE(env.cores().empty()) << "nothing started";
    for (const auto& h : peer.heads()) EXPECT_EQ(h.rfind("POST", 0), std::string::npos) << h;
  }
}

TEST(Launcher, OlderCoreIsReplacedByTheCarriedOne) {
  LauncherEnv env;
  const int port = freePort();
  env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
  env.stub("xdg-open");
  std::atomic<bool> quitAsked{false};
  Peer* self = nullptr;
  // What an older core does: answers its version, and when told to quit, stops listening.
  Peer older(port, [&](const std::string& head) -> std::string {
    if (head.rfind("GET /api/info ", 0) == 0) return jsonAnswer(R"({"version":"2.0.40"})");
    if (head.rfind("POST /api/quit ", 0) == 0) {
      quitAsked = true;
      self->stopListening();
      return jsonAnswer(R"({"ok":true})");
    }
    return "";
  });
  self = &older;
  ASSERT_TRUE(older.ok());

  auto r = env.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(quitAsked) << "the older core was asked to quit";
  EXPECT_TRUE(slurp(env.corePath()) == coreImage());
  EXPECT_TRUE(hasStartLine(slurp(env.logFile())));
  // The console is opened only once the carried version answers on the port.
  EXPECT_EQ(kvrtest::request(port, "GET", "/api/info").json()["version"], "2.0.51");
  env.waitCalls(1);
  EXPECT_EQ(env.calls(), (Calls{{"xdg-open", consoleURL(port)}}));
  auto cores = env.cores();
  ASSERT_EQ(cores.size(), 1u);
  EXPECT_EQ(env.stopCore(cores[0].pid), 0);
}

// An older core that answers its version but goes on listening whatever /api/quit says: the
// alert names the port and what to end, and nothing is installed, started, logged or opened.
// A refused quit (an error status, or the connection closed without an answer) is alerted at
// once: the launcher does not go on probing the port for it to close.
TEST(Launcher, OlderCoreThatStaysGetsAnAlertNamingItsPortAndNothingElse) {
  struct Case {
    const char* what;
    std::string quitAnswer;  // "": the connection is closed without a word
  };
  const Case cases[] = {
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"no answer", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherEnv env;
    const int port = freePort();
    env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
    env.setEnv("DISPLAY", ":0");
    env.stub("zenity");
    env.stub("xdg-open");
    env.stub("google-chrome");
    Peer older(port, [&](const std::string& head) -> std::string {
      if (head.rfind("GET /api/info ", 0) == 0) return jsonAnswer(R"({"version":"2.0.40"})");
      if (head.rfind("POST /api/quit ", 0) == 0) return c.quitAnswer;
      return "";
    });
    ASSERT_TRUE(older.ok());

    auto r = env.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(env.calls(), zenity("ポート " + std::to_string(port) +
                                  " を古い KVR（Ver 2.0.40）が使ったままで、終了しません。\n"
                                  "アクティビティモニタやシステムモニターで「KVR-core-」で始まるプロセスを"
                                  "終了するか、kvr-core を動かしているターミナルを閉じてから、"
                                  "もう一度起動してください。"));
    const auto heads = older.heads();
    auto quit = std::find_if(heads.begin(), heads.end(),
                             [](const std::string& h) { return h.rfind("POST /api/quit ", 0) == 0; });
    ASSERT_NE(quit, heads.end()) << "the older core was asked to quit";
    // The port probes of a wait for it to close are connections without a request.
    EXPECT_EQ(std::count(quit + 1, heads.end(), std::string()), 0) << "no wait after the refusal";
    EXPECT_TRUE(LauncherEnv::names(env.bin()).empty()) << "nothing installed";
    EXPECT_TRUE(env.cores().empty()) << "nothing started";
    EXPECT_FALSE(fs::exists(env.logFile())) << "nothing logged: no core ran to write about it";
    EXPECT_EQ(kvrtest::request(port, "GET", "/api/info").json()["version"], "2.0.40") << "left as it was";
  }
}

// Each case is seen through the console address the launcher opens: a listener of our version
// stands on the port the case expects.
TEST(Launcher, PortComesFromConfigUnderTheCoresRule) {
  const int custom = freePort();
  struct Case {
    const char* what;
    std::string config;  // "-": no config.json at all
    int port;
  };
  const Case cases[] = {
      {"no file", "-", 8765},
      {"empty file", "", 8765},
      {"malformed", "{\"httpPort\":", 8765},
      {"not an object", "[9000]", 8765},
      {"zero", "{\"httpPort\":0}", 8765},
      {"negative", "{\"httpPort\":-3}", 8765},
      {"too large", "{\"httpPort\":70000}", 8765},
      {"a text", "{\"httpPort\":\"" + std::to_string(custom) + "\"}", 8765},
      {"a usable port", "{\"machineCount\":2,\"httpPort\":" + std::to_string(custom) + "}", custom},
  };
  auto same = [](const std::string& head) -> std::string {
    if (head.rfind("GET /api/info ", 0) == 0) return jsonAnswer(R"({"version":"2.0.51"})");
    return "";
  };
  Peer atDefault(8765, same);
  if (!atDefault.ok()) GTEST_SKIP() << "port 8765 is taken on this machine";
  Peer atCustom(custom, same);
  ASSERT_TRUE(atCustom.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherEnv env;
    env.stub("xdg-open");
    if (c.config != "-") env.writeConfig(c.config);
    auto r = env.run();
    EXPECT_EQ(r.status, 0) << r.err;
    env.waitCalls(1);
    EXPECT_EQ(env.calls(), (Calls{{"xdg-open", consoleURL(c.port)}}));
    EXPECT_TRUE(env.cores().empty());
  }
}

// A file under the core's name counts only when its bytes give that name and it may run; anything
// else is replaced by the carried core through a new file renamed over it (a new inode: never
// written in place), and the carried core is what starts.
TEST(Launcher, InstalledCoreIsCheckedAgainstItsNameAndADamagedOneReplaced) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& record)> bytes;
    mode_t mode;
    bool kept;
  };
  const Case cases[] = {
      {"zero-filled, of the same size", [](const std::string&) { return std::string(coreImage().size(), '\0'); },
       0755, false},
      {"another program of the same size", [](const std::string& rec) { return launchertest::sameSizeCore(rec, 0); },
       0755, false},
      {"the carried bytes without execute permission", [](const std::string&) { return coreImage(); }, 0644, false},
      {"the carried core itself", [](const std::string&) { return coreImage(); }, 0755, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherEnv env;
    const int port = freePort();
    env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
    env.stub("xdg-open");
    const std::string record = env.root() + "/core-started";
    spit(env.corePath(), c.bytes(record));
    ::chmod(env.corePath().c_str(), c.mode);
    const ino_t before = inodeOf(env.corePath());

    auto r = env.run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(env.corePath()) == coreImage());
    struct stat st {};
    ASSERT_EQ(::stat(env.corePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(inodeOf(env.corePath()) == before, c.kept);
    EXPECT_EQ(LauncherEnv::names(env.bin()), std::vector<std::string>{coreName()}) << "no temporary file left";
    EXPECT_FALSE(fs::exists(record)) << "the damaged file never ran";
    auto cores = env.cores();
    ASSERT_EQ(cores.size(), 1u);
    EXPECT_EQ(cores[0].argv, (std::vector<std::string>{env.corePath(), "-dir", env.data(), "-nobrowser"}));
    EXPECT_EQ(kvrtest::request(port, "GET", "/api/info").json()["version"], "2.0.51");
    env.waitCalls(1);
    EXPECT_EQ(env.calls(), (Calls{{"xdg-open", consoleURL(port)}}));
    EXPECT_EQ(env.stopCore(cores[0].pid), 0);
  }
}

// The launcher's own start of the core fails (here the carried stand-in names a program that is
// no program, as a damaged core would be): the error goes to kvr.log, and the alert says it and
// what to do.
TEST(Launcher, CoreThatCannotStartIsLoggedAndTheAlertSaysWhatToDo) {
  LauncherEnv env;
  env.carryStandIn();
  env.writeConfig("{\"httpPort\":" + std::to_string(freePort()) + "}");
  env.setEnv("DISPLAY", ":0");
  env.stub("zenity");
  env.stub("xdg-open");
  env.standIn(std::string(4096, '\0'), /*raw=*/true);

  auto r = env.run();
  EXPECT_EQ(r.status, 1);
  const std::string error = "KVR を起動できません：cannot start " + env.corePath() + ": Exec format error";
  EXPECT_EQ(env.calls(), zenity(error + "\nKVR をダウンロードし直して、入れ直してください。\n"
                                        "詳しくは ~/.local/state/KVR/kvr.log" + kSeeLogEnd));
  std::string log = slurp(env.logFile());
  EXPECT_TRUE(hasStartLine(log)) << log;
  EXPECT_NE(log.find(" " + error + "\n"), std::string::npos) << log;
  EXPECT_TRUE(slurp(env.corePath()) == launchertest::standInImage()) << "the carried bytes, installed";
}

TEST(Launcher, CoreThatExitsAtOnceIsReportedWithoutWaitingForTheTimeOut) {
  LauncherEnv env;
  const int port = freePort();
  env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
  env.setEnv("DISPLAY", ":0");
  env.stub("zenity");
  env.stub("xdg-open");
  // Bound but not listening: the launcher's probe is refused and the core cannot bind, so it
  // writes why and ends.
  Peer bound(port, nullptr, /*listen=*/false);
  ASSERT_TRUE(bound.ok());

  auto r = env.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(env.calls(),
            (Calls{{"zenity", "--error", "--no-markup", "--title", "KORVAN LIVE COUNTER", "--text",
                    kExitedAtOnce + "~/.local/state/KVR/kvr.log" + kSeeLogEnd}}));
  std::string log = slurp(env.logFile());
  EXPECT_TRUE(hasStartLine(log)) << log;
  EXPECT_NE(log.find("起動できません: "), std::string::npos) << log;
  EXPECT_TRUE(env.cores().empty());
}

// A core that never opens its port: the time-out alert, and the core is left running.
TEST(Launcher, CoreThatNeverListensGetsTheTimeOutAlertAndKeepsRunning) {
  LauncherEnv env;
  env.carryStandIn();
  env.writeConfig("{\"httpPort\":" + std::to_string(freePort()) + "}");
  env.setEnv("DISPLAY", ":0");
  env.stub("zenity");
  const std::string record = env.root() + "/core-pid";
  env.standIn("echo $$ > '" + record + "'\nexec /bin/sleep 120\n");

  auto r = env.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(env.calls(), (Calls{{"zenity", "--error", "--no-markup", "--title", "KORVAN LIVE COUNTER",
                                 "--text", "KVR の操作画面が開けません。\n詳しくは ~/.local/state/KVR/kvr.log" +
                                               kSeeLogEnd}}));
  const pid_t pid = std::atoi(slurp(record).c_str());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "still running: the launcher never stops a core";
  EXPECT_EQ(::getsid(pid), pid);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A folder that cannot be made (a file stands where .local should be) in a home folder whose name
// holds a double quote: the alert shows it as a single quote, through whichever tool there is.
TEST(Launcher, AlertsGoThroughTheDesktopsDialogToolWithoutDoubleQuotes) {
  struct Case {
    const char* what;
    std::vector<std::string> tools;
    bool display;
    const char* shownBy;  // "": standard error
  };
  const Case cases[] = {
      {"zenity first", {"zenity", "kdialog"}, true, "zenity"},
      {"kdialog without zenity", {"kdialog"}, true, "kdialog"},
      {"no dialog tool", {}, true, ""},
      {"no graphical session", {"zenity", "kdialog"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherEnv env(launchertest::Layer::Linux, "ho\"me");
    for (const auto& t : c.tools) env.stub(t);
    if (c.display) env.setEnv("DISPLAY", ":0");
    spit(env.home() + "/.local", "a file, not a folder");
    const std::string home = env.root() + "/ho'me";
    const std::string text = "フォルダを作れません：" + home + "/.local/share/KVR/bin";

    auto r = env.run();
    EXPECT_EQ(r.status, 1);
    Calls want;
    if (std::string(c.shownBy) == "zenity")
      want = {{"zenity", "--error", "--no-markup", "--title", "KORVAN LIVE COUNTER", "--text", text}};
    if (std::string(c.shownBy) == "kdialog")
      want = {{"kdialog", "--title", "KORVAN LIVE COUNTER", "--error", text}};
    EXPECT_EQ(env.calls(), want);
    if (want.empty()) {
      EXPECT_EQ(r.err, "KORVAN LIVE COUNTER: " + text + "\n");
    }
  }
}

TEST(Launcher, ConsoleOpensInTheFirstChromiumFamilyBrowserOnPath) {
  struct Case {
    std::vector<std::string> installed;
    const char* chosen;  // "": the default opener with the URL
  };
  const Case cases[] = {
      {{"chromium", "microsoft-edge", "google-chrome"}, "google-chrome"},
      {{"chromium-browser", "google-chrome-stable", "microsoft-edge-stable"}, "google-chrome-stable"},
      {{"chromium", "microsoft-edge-stable", "microsoft-edge"}, "microsoft-edge"},
      {{"chromium-browser", "microsoft-edge-stable"}, "microsoft-edge-stable"},
      {{"chromium-browser", "chromium"}, "chromium"},
      {{"chromium-browser"}, "chromium-browser"},
      {{}, ""},
  };
  const int port = freePort();
  Peer core(port, [](const std::string& head) -> std::string {
    if (head.rfind("GET /api/info ", 0) == 0) return jsonAnswer(R"({"version":"2.0.51"})");
    return "";
  });
  ASSERT_TRUE(core.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    LauncherEnv env;
    env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
    env.stub("xdg-open");
    for (const auto& b : c.installed) env.stub(b);
    auto r = env.run();
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> want{c.chosen};
    if (want[0].empty()) {
      want = {"xdg-open", consoleURL(port)};
    } else {
      auto a = consoleArgs(env.base(), port);
      want.insert(want.end(), a.begin(), a.end());
    }
    env.waitCalls(1);
    EXPECT_EQ(env.calls(), Calls{want});
  }
}

// The XDG folders count when absolute; a relative value is ignored.
TEST(Launcher, FoldersFollowAbsoluteXdgVariables) {
  struct Case {
    const char* what;
    std::string dataHome, stateHome;  // "" unset; a leading "@" means below the test's root
    std::string base, log;            // expected, "@" and "~" expanded
    std::string logShown;
  };
  const Case cases[] = {
      {"unset", "", "", "~/.local/share/KVR", "~/.local/state/KVR/kvr.log", "~/.local/state/KVR/kvr.log"},
      {"absolute", "@/xdg-data", "@/xdg-state", "@/xdg-data/KVR", "@/xdg-state/KVR/kvr.log",
       "@/xdg-state/KVR/kvr.log"},
      {"relative", "rel/data", "rel/state", "~/.local/share/KVR", "~/.local/state/KVR/kvr.log",
       "~/.local/state/KVR/kvr.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherEnv env;
    auto expand = [&](std::string s) {
      if (!s.empty() && s[0] == '@') return env.root() + s.substr(1);
      if (!s.empty() && s[0] == '~') return env.home() + s.substr(1);
      return s;
    };
    if (!c.dataHome.empty()) env.setEnv("XDG_DATA_HOME", expand(c.dataHome));
    if (!c.stateHome.empty()) env.setEnv("XDG_STATE_HOME", expand(c.stateHome));
    env.setEnv("DISPLAY", ":0");
    env.stub("zenity");
    ASSERT_EQ(env.base(), expand(c.base));
    ASSERT_EQ(env.logFile(), expand(c.log));
    // The core cannot bind a port that is bound and not listening: it ends at once.
    const int port = freePort();
    env.writeConfig("{\"httpPort\":" + std::to_string(port) + "}");
    Peer bound(port, nullptr, /*listen=*/false);
    ASSERT_TRUE(bound.ok());

    auto r = env.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_directory(env.data()));
    EXPECT_TRUE(hasStartLine(slurp(env.logFile())));
    std::string shown = c.logShown[0] == '@' ? expand(c.logShown) : c.logShown;
    ASSERT_EQ(env.calls().size(), 1u);
    EXPECT_EQ(env.calls()[0].back(), kExitedAtOnce + shown + kSeeLogEnd);
    EXPECT_FALSE(fs::exists(env.root() + "/rel")) << "relative values are not used";
  }
}

}  // namespace
