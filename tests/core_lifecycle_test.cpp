// Start, persistence and stop of the real core.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "base/atomicfile.h"
#include "support/core.h"

namespace {

using kvrtest::Core;
using kvrtest::waitUntil;
using namespace std::chrono_literals;

// Tests seed a data folder, launch the core as a child process, question it over HTTP and then
// read its output and the files it left. Seeding comes before start(), because that is when the
// core reads its configuration, machine files and records. Saved files are read after stop() or
// wait() has returned, because the core writes them on its way out. A Core object keeps its folder
// and port between runs, so a second start() on it is a restart on the same data.
TEST(CoreLifecycle, FreshFolder) {
  Core core;
  ASSERT_TRUE(core.start()) << core.err();
  for (const char* sub : {"", "autosave", "saves", "layouts", "images", "export", "BGM", "SE"}) {
    EXPECT_TRUE(std::filesystem::is_directory(core.path(sub))) << sub;
  }
  EXPECT_FALSE(core.exists("config.json"));
  auto info = core.get("/api/info").json();
  EXPECT_EQ(info["machineCount"], 1);
  EXPECT_EQ(info["consoleLayout"], "dodara風");
  EXPECT_EQ(info["httpPort"], core.port());
  EXPECT_EQ(info["dataDir"], core.dir());
  EXPECT_EQ(info["conns"][0]["status"], "未接続");

  std::string out = core.out();
  // Each entry must appear in standard output as one unbroken piece; the first is the whole banner
  // between two rules of 46 equals signs. The last entry is wrapped in std::string because a
  // braced list in a range-for needs one element type throughout.
  for (const std::string& line :
       {std::string(46, '=') + "\n  KORVAN LIVE COUNTER  Ver 2.0.51\n  このウィンドウを閉じると終了します\n" +
            std::string(46, '=') + "\n",
        "データフォルダ: " + core.dir() + "\n",
        "操作画面     : http://localhost:" + std::to_string(core.port()) + "/\n",
        "レイアウト編集: http://localhost:" + std::to_string(core.port()) + "/editor\n",
        std::string("OBS用URLは 操作画面の [表示]→[OBS用URL] で確認できます\n")}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n--- got:\n" << out;
  }
  // The listening message is looked for in standard error, apart from the console text above,
  // which goes to standard output.
  EXPECT_NE(core.err().find("http://localhost:" + std::to_string(core.port()) + "/ で待機中"),
            std::string::npos);
  EXPECT_EQ(core.stop(SIGINT), 0);
  EXPECT_TRUE(core.openerCalls().empty()) << "-nobrowser";
  // The last line says where the counts were saved.
  out = core.out();
  EXPECT_TRUE(out.ends_with("保存しました: " + core.dir() + "\n")) << out;
  // All four machines are written at the end, whatever the machine count; the records only when
  // they changed.
  for (int n = 1; n <= 4; n++) EXPECT_TRUE(core.exists("autosave/machine" + std::to_string(n) + ".json"));
  EXPECT_FALSE(core.exists("records.json"));
  EXPECT_FALSE(core.exists("config.json"));
}

TEST(CoreLifecycle, ConfigIsNormalisedAndPortOptionWins) {
  Core core;
  // Values here are wrong in different ways: a machine count of 7 falls back to 1 instead of being
  // cut to the four machines there are, a speed of 1e12 is cut to 1000, and openBrowser has the
  // wrong type. None of them may stop the core from starting. Port 1 loses to the port given on
  // the command line.
  core.writeConfig(R"({"httpPort":1,"machineCount":7,"openBrowser":"no",
                       "conns":[{"port":"/dev/null-not-a-tty","auto":false},
                                {"demo":true,"demoSpeed":1e12}]})");
  ASSERT_TRUE(core.start()) << core.err();
  auto info = core.get("/api/info").json();
  EXPECT_EQ(info["machineCount"], 1);
  EXPECT_EQ(info["httpPort"], core.port());
  EXPECT_EQ(info["conns"][0]["cfg"]["port"], "/dev/null-not-a-tty");
  EXPECT_EQ(info["conns"][1]["cfg"]["demo"], true);
  EXPECT_EQ(info["conns"][1]["cfg"]["demoSpeed"], 1000) << "the simulator's speed is bounded";
  EXPECT_EQ(info["conns"][1]["status"], "未接続") << "machine 2 is beyond the machine count";
  // The file lists two connections, yet the core reports four; the entries it had to add carry
  // defaults, with nothing switched on.
  for (int i : {2, 3}) {
    auto cfg = info["conns"][i]["cfg"];
    EXPECT_EQ(cfg["port"], "") << i;
    EXPECT_EQ(cfg["auto"], false) << i;
    EXPECT_EQ(cfg["demo"], false) << i;
    EXPECT_EQ(cfg["demoSpeed"], 0) << i;
    EXPECT_EQ(cfg["ble"], false) << i;
  }
  EXPECT_EQ(core.stop(SIGINT), 0);
  // The port option reaches the file only when the configuration is saved for another reason.
  EXPECT_NE(core.file("config.json").find("\"httpPort\":1,"), std::string::npos);
}

// Three machine files of different quality are loaded in one start, so a bad one must not spoil
// its neighbours: machine 1 is complete, machine 2 has only a state, and machine 3 is not JSON and
// comes up with 0 games.
TEST(CoreLifecycle, MachineFilesAreReadNotTheirTemporaryFiles) {
  Core core;
  core.writeFile("autosave/machine1.json",
                 R"({"app":"RXQ7Counter","settings":{"name":"一号機"},"state":{"games":42,"running":true}})");
  // This neighbour is cut off in the middle of a string. Had the start preferred it to the real
  // file, the name and the 42 games checked below would be missing.
  core.writeFile("autosave/machine1.json.tmp", R"({"settings":{"name":"half-writ)");
  core.writeFile("autosave/machine2.json", R"({"state":{"games":7,"phase":""}})");
  core.writeFile("autosave/machine3.json", "garbage");
  ASSERT_TRUE(core.start()) << core.err();
  auto s1 = core.get("/api/state?m=1").json();
  EXPECT_EQ(s1["stats"]["games"], 42);
  EXPECT_EQ(s1["stats"]["running"], true);
  EXPECT_EQ(s1["settings"]["name"], "一号機");
  EXPECT_EQ(s1["conn"], "未接続");
  EXPECT_TRUE(s1["history"].is_array());
  auto s2 = core.get("/api/state?m=2").json();
  EXPECT_EQ(s2["stats"]["games"], 7);
  EXPECT_EQ(s2["stats"]["phase"], "normal");
  EXPECT_EQ(core.get("/api/state?m=3").json()["stats"]["games"], 0);
  // A machine number that is out of range, not a number or absent is answered with machine 1 and
  // not with an error.
  for (const char* q : {"?m=0", "?m=5", "?m=x", ""}) {
    EXPECT_EQ(core.get(std::string("/api/state") + q).json()["stats"]["id"], 1) << q;
  }
}

// A machine file the start cannot use leaves a fresh machine, as a missing one does, but it is
// kept beside it under a new name before any save could write over it, and the log says which
// file, why and where it went. The records file the same.
TEST(CoreLifecycle, AnUnusableMachineFileIsSetAsideNotOverwritten) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::string text;
    bool oversize = false;  // text padded past the loader's 64 MiB
  };
  const Case cases[] = {
      {"wrong type", R"({"app":"RXQ7Counter","state":{"games":"42","running":true}})"},
      {"cut short", R"({"app":"RXQ7Counter","state":{"games":42,"running":tr)"},
      {"empty", ""},
      {"oversize", R"({"state":{"games":42}})", true},
  };
  for (const auto& c : cases) {
    Core core;
    core.writeFile("autosave/machine1.json", c.text);
    const std::string path = core.path("autosave/machine1.json");
    if (c.oversize) {
      // Growing a file with truncate fills it with zero bytes, so no 64 MiB have to be written by
      // hand. The result is 67108865 bytes, one more than the limit of 67108864.
      ASSERT_EQ(::truncate(path.c_str(), (64 << 20) + 1), 0);
    }
    // The size is taken before the start, because afterwards the file is no longer under this
    // name; it is compared again after the move and after the final save.
    const auto size = fs::file_size(path);
    // A text where a number belongs makes the records file unusable too, so each round covers both
    // kinds of file in a single start.
    core.writeFile("records.json", R"({"renDiffMax":{"k":"not a number"}})");
    ASSERT_TRUE(core.start()) << core.err();
    EXPECT_EQ(core.get("/api/state?m=1").json()["stats"]["games"], 0) << c.what;

    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(core.path("autosave"))) {
      std::string n = e.path().filename().string();
      if (n.starts_with("machine1.broken-") && n.ends_with(".json")) aside.push_back(n);
    }
    ASSERT_EQ(aside.size(), 1u) << c.what << "\n" << core.err();
    // machine1.broken-YYYYMMDD_HHMMSS.json
    EXPECT_EQ(aside[0].size(), std::string("machine1.broken-20261231_235959.json").size()) << aside[0];
    const std::string moved = core.path("autosave/" + aside[0]);
    EXPECT_EQ(fs::file_size(moved), size) << c.what;
    // The padded file is judged by its size alone, because its bytes no longer equal c.text once
    // the zeros have been added.
    if (!c.oversize) {
      EXPECT_EQ(core.file("autosave/" + aside[0]), c.text) << c.what;
    }
    std::string log = core.err();
    // The log is searched for the original path, and the text from there to the end of that line
    // is cut out. The new path and the reason must therefore stand on the same line, after the old
    // path.
    size_t line = log.find(path);
    ASSERT_NE(line, std::string::npos) << c.what << "\n" << log;
    std::string text = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(text.find(moved), std::string::npos) << text;
    // Both paths together must leave more than 8 bytes over, so a line that merely joins the two
    // names with an arrow or a colon does not pass.
    EXPECT_GT(text.size(), path.size() + moved.size() + 8) << "a reason: " << text;
    EXPECT_NE(log.find(core.path("records.json")), std::string::npos) << log;

    // The first save writes a fresh file and leaves the set-aside one as it was.
    EXPECT_EQ(core.stop(SIGINT), 0);
    EXPECT_TRUE(core.exists("autosave/machine1.json"));
    EXPECT_EQ(fs::file_size(moved), size) << c.what;
    bool recordsAside = false;
    for (const auto& e : fs::directory_iterator(core.dir())) {
      recordsAside |= e.path().filename().string().starts_with("records.broken-");
    }
    EXPECT_TRUE(recordsAside) << c.what;
  }
}

// Under a file-size limit a write past it is an error the core reports, not its end.
TEST(CoreLifecycle, AFileSizeLimitIsAWriteErrorNotTheEnd) {
  Core core;
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, which is what allows an
  // ordinary process to raise the soft one again below.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);  // the core inherits it
  // The result is kept and asserted only after the old limit is back. An assertion here would
  // leave the test at once, and the test program would carry the 64 KiB limit into the tests that
  // follow.
  bool started = core.start();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  ASSERT_TRUE(started) << core.err();
  // With its brackets and quotes the document is 102404 bytes long, well past the limit of 65536,
  // so it cannot be written whole.
  std::string doc = "[\"" + std::string(100 * 1024, 'x') + "\"]";
  auto r = kvrtest::request(core.port(), "POST", "/api/layout?name=big", doc,
                            {{"Content-Type", "application/json"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.json().value("error", ""), "") << r.body;
  // By default the system ends a process that writes past this limit with the signal SIGXFSZ. A
  // core still running and answering shows that the failed write came back to it as an error.
  EXPECT_TRUE(core.running());
  EXPECT_EQ(core.get("/api/info").status, 200);
  EXPECT_EQ(core.stop(SIGINT), 0);
}

// Every way of ending the core saves all four machines (and the records when they changed).
TEST(CoreLifecycle, SignalsAndQuitSaveEverything) {
  struct Case {
    const char* name;
    int sig;  // 0: POST /api/quit
  };
  for (const Case c : {Case{"SIGINT", SIGINT}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP},
                       Case{"quit", 0}}) {
    Core core;
    core.writeConfig(R"({"conns":[{"demo":true,"demoSpeed":20}]})");
    // A history with a finished chain: the first change notification sets the record.
    core.writeFile("autosave/machine1.json",
                   R"({"state":{"running":true,"games":300,"in":900,"out":1200,
                       "history":[{"no":1,"type":"BIG","typeNo":1,"g":100,"ren":1,"totalG":130,"counter":300}]}})");
    ASSERT_TRUE(core.start()) << c.name << core.err();
    // The seeded state has no rawIn, so a value above zero tells that the demo has begun to feed
    // the machine. Stopping earlier could come before the change notification that sets the
    // record, and records.json would then be missing.
    ASSERT_TRUE(waitUntil([&] { return core.get("/api/state?m=1").json()["stats"]["rawIn"] > 0; }))
        << c.name;
    EXPECT_EQ(core.get("/api/state?m=1").json()["conn"], "デモ");
    if (c.sig) {
      EXPECT_EQ(core.stop(c.sig), 0) << c.name;
    } else {
      // Asking with GET must be refused without ending the core, or the POST that follows would
      // find nobody to answer it.
      EXPECT_EQ(core.get("/api/quit").status, 405);
      auto r = core.post("/api/quit");
      EXPECT_EQ(r.status, 200) << c.name;
      EXPECT_EQ(r.body, "{\"ok\":true}\n") << c.name;
      // The answer to the request arrives while the core is still there. Waiting for the process
      // to end makes sure the files are complete before they are examined.
      EXPECT_EQ(core.wait(), 0) << c.name;
    }
    for (int n = 1; n <= 4; n++) {
      EXPECT_TRUE(core.exists("autosave/machine" + std::to_string(n) + ".json")) << c.name << n;
    }
    EXPECT_TRUE(core.exists("records.json")) << c.name;
    EXPECT_EQ(kvr::removeAtomicTemps(core.path("autosave")), 0u) << c.name;  // none left
    // With exceptions switched off, a broken file gives a discarded value, which is not an object;
    // the next line then fails the test instead of an exception ending it.
    auto saved = nlohmann::json::parse(core.file("autosave/machine1.json"), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << c.name;
    // The demo may have added games to the seeded 300 by the time of the save, so only a lower
    // bound holds.
    EXPECT_GE(saved["state"]["games"].get<int64_t>(), 300) << c.name;
  }
}

TEST(CoreLifecycle, DemoKeepsCountingAcrossARestart) {
  Core core;
  core.writeConfig(R"({"conns":[{"demo":true,"demoSpeed":50}]})");
  core.writeFile("autosave/machine1.json", R"({"state":{"running":true}})");
  ASSERT_TRUE(core.start()) << core.err();
  // At least two games must be counted by the simulator itself, since the seeded file has none.
  // The longer timeout allows for a slow machine, and the wait ends as soon as the count is
  // reached.
  ASSERT_TRUE(waitUntil([&] { return core.get("/api/state?m=1").json()["stats"]["games"] >= 2; }, 60s));
  EXPECT_EQ(core.stop(SIGINT), 0);
  auto saved = nlohmann::json::parse(core.file("autosave/machine1.json"), nullptr, false);
  ASSERT_FALSE(saved.is_discarded());
  int64_t games = saved["state"]["games"];
  EXPECT_GE(games, 2);
  EXPECT_EQ(saved["state"]["running"], true);
  ASSERT_TRUE(core.start()) << core.err();
  // The demo starts counting again at once, so the figure may already be above the saved one; a
  // lower one would mean that counts were lost in the restart.
  EXPECT_GE(core.get("/api/state?m=1").json()["stats"]["games"].get<int64_t>(), games);
}

TEST(CoreLifecycle, OptionErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* where;  // "out" or "err"
    const char* text;
  };
  // Asking for help is a success with status 0 and text on standard output, while a bad option
  // gives status 2 and text on standard error. The usage is printed in both situations.
  const Case cases[] = {
      {{"-h"}, 0, "out", "-nobrowser"},
      {{"-help"}, 0, "out", "HTTPポート (既定 8765)"},
      {{"-bogus"}, 2, "err", "flag provided but not defined: -bogus"},
      {{"-port", "x1"}, 2, "err", "invalid value \"x1\" for flag -port"},
  };
  for (const auto& c : cases) {
    Core core;
    Core::StartOpts o;
    o.args = c.args;
    o.defaultArgs = false;
    // These runs end without ever listening, so waiting for a ready server would be in vain. The
    // output is read only after wait(), when it is complete.
    o.waitReady = false;
    ASSERT_TRUE(core.start(o));
    EXPECT_EQ(core.wait(), c.status) << c.args[0];
    std::string text = std::string(c.where) == "out" ? core.out() : core.err();
    EXPECT_NE(text.find(c.text), std::string::npos) << c.args[0] << ": " << text;
    EXPECT_NE(text.find("-dir string"), std::string::npos) << "usage printed";
  }
}

}  // namespace

namespace {

TEST(CoreLifecycle, OpensTheConsoleAtStartUnlessToldNot) {
  Core core;
  Core::StartOpts o;
  // Leaving out -nobrowser is what lets the opener run here.
  o.args = {"-port", std::to_string(core.port())};
  ASSERT_TRUE(core.start(o)) << core.err();
  const std::string url = "http://localhost:" + std::to_string(core.port()) + "/";
  ASSERT_TRUE(waitUntil([&] { return !core.openerCalls().empty(); }));
  EXPECT_EQ(core.openerCalls(), std::vector<std::string>{url});
  EXPECT_EQ(core.openerSockets(), "") << "the opener inherited sockets of the core";
  EXPECT_EQ(core.stop(SIGINT), 0);

  Core quiet;
  quiet.writeConfig(R"({"openBrowser":false})");
  // The options are reused with the other core's port and still lack -nobrowser, so only
  // openBrowser in the configuration can keep the opener quiet.
  o.args = {"-port", std::to_string(quiet.port())};
  ASSERT_TRUE(quiet.start(o)) << quiet.err();
  // The opening would come 600 ms after the start.
  std::this_thread::sleep_for(1500ms);
  // That nothing happened can only be checked after the moment has passed: 1500 ms leave 900 ms to
  // spare.
  EXPECT_TRUE(quiet.openerCalls().empty());
}

}  // namespace

namespace {

TEST(CoreLifecycle, PortOptionOfZeroOrLessKeepsTheConfiguredPort) {
  for (const char* p : {"0", "-5"}) {
    Core core;
    // The configuration has to name this core's own port, because with the option ignored it is
    // the only place the core can learn it from. Listening anywhere else would make the start or
    // the request below fail.
    core.writeConfig(R"({"httpPort":)" + std::to_string(core.port()) + "}");
    Core::StartOpts o;
    o.args = {"-port", p, "-nobrowser"};
    ASSERT_TRUE(core.start(o)) << p << core.err();
    EXPECT_EQ(core.get("/api/info").json()["httpPort"], core.port()) << p;
    EXPECT_EQ(core.stop(SIGINT), 0) << p;
  }
}

}  // namespace
