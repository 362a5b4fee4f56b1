// The README's run command as a newcomer meets it: it says what it is doing before each long
// stage, starts the demo on a fresh data folder, moves an old data folder to the launcher's once,
// and ends with the line that says where the counts were saved; a data folder another core is
// using is left to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/core.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// bash scripts/run -nobrowser -port <port> in the source folder, its output (both streams) in
// outFile, with HOME set and no data-folder variables of the test's own.
kvrtest::Child startRun(int port, const std::string& home, const std::string& outFile) {
  kvrtest::SpawnOptions o;
  o.out = outFile;
  o.errToOut = true;
  o.cwd = KVR_SOURCE_DIR;
  o.env = {"HOME=" + home, "KVR_DATA_DIR=", "XDG_DATA_HOME="};
  return kvrtest::spawn({"bash", std::string(KVR_SOURCE_DIR) + "/scripts/run", "-nobrowser", "-port",
                         std::to_string(port)},
                        o);
}

// The same with the data folder chosen by KVR_DATA_DIR.
kvrtest::Child startRunOn(const std::string& data, int port, const std::string& home,
                          const std::string& outFile) {
  kvrtest::SpawnOptions o;
  o.out = outFile;
  o.errToOut = true;
  o.cwd = KVR_SOURCE_DIR;
  o.env = {"HOME=" + home, "KVR_DATA_DIR=" + data, "XDG_DATA_HOME="};
  return kvrtest::spawn({"bash", std::string(KVR_SOURCE_DIR) + "/scripts/run", "-nobrowser", "-port",
                         std::to_string(port)},
                        o);
}

// Ctrl-C: the script hands it to the core, which saves and ends.
int interrupt(kvrtest::Child& c) {
  ::kill(c.pid, SIGINT);
  return c.wait();
}

bool productTree() { return fs::path(KVR_BIN_DIR) == fs::path(KVR_SOURCE_DIR) / "build" / "bin"; }

TEST(RunScript, SaysWhatItDoesAndWhereTheCountsAre) {
  // The command builds and runs the product tree; the sanitizer tree's copy of this test has
  // nothing of its own to show.
  if (!productTree()) GTEST_SKIP() << "the run command uses the product tree";
  char tmpl[] = "/tmp/kvr-run-XXXXXX";
  std::string tmp = mkdtemp(tmpl);
  struct Case {
    const char* name;
    bool oldFolder;  // an old ~/.local/share/kvr with a configuration in it
  } cases[] = {{"fresh data folder", false}, {"old data folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string home = tmp + "/" + (c.oldFolder ? "old" : "fresh");
    std::string share = home + "/.local/share";
    std::string data = share + "/KVR/data";
    fs::create_directories(share);
    if (c.oldFolder) {
      fs::create_directories(share + "/kvr");
      std::ofstream(share + "/kvr/config.json") << R"({"machineCount":2})";
    }
    const int port = kvrtest::freePort();
    kvrtest::Child r = startRun(port, home, home + ".out");
    ASSERT_GT(r.pid, 0);
    // Until the core says it is listening it has not yet taken over Ctrl-C from the script.
    ASSERT_TRUE(kvrtest::waitUntil([&] { return r.out().find("で待機中") != std::string::npos; },
                                   170s))
        << r.out();
    if (!c.oldFolder) {
      ASSERT_TRUE(kvrtest::waitUntil(
          [&] { return r.out().find("machine 1 is counting the demo") != std::string::npos; }, 20s))
          << r.out();
    }
    EXPECT_EQ(interrupt(r), 0);
    std::string out = r.out();
    for (const char* stage : {"kvr: checking the packages this needs…", "kvr: building",
                              "kvr: starting the core"}) {
      EXPECT_NE(out.find(stage), std::string::npos) << stage << "\n--- got:\n" << out;
    }
    EXPECT_NE(out.find("保存しました: " + data + "\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(data + "/autosave/machine1.json"));
    if (c.oldFolder) {
      EXPECT_NE(out.find("kvr: moved the data folder " + share + "/kvr to " + data),
                std::string::npos)
          << out;
      EXPECT_FALSE(fs::exists(share + "/kvr"));
      EXPECT_EQ(slurp(data + "/config.json"), R"({"machineCount":2})");
    } else {
      EXPECT_NE(out.find("kvr: new data folder " + data), std::string::npos) << out;
    }
  }
  fs::remove_all(tmp);
}

TEST(RunScript, AFolderAnotherCoreUsesIsLeftToIt) {
  if (!productTree()) GTEST_SKIP() << "the run command uses the product tree";
  // The desktop launcher's core on a folder that has no configuration yet.
  kvrtest::Core launched;
  ASSERT_TRUE(launched.start()) << launched.err();
  char tmpl[] = "/tmp/kvr-run-XXXXXX";
  std::string home = mkdtemp(tmpl);
  const int port = kvrtest::freePort();
  kvrtest::Child r = startRunOn(launched.dir(), port, home, home + "/run.out");
  ASSERT_GT(r.pid, 0);
  EXPECT_EQ(r.wait(), 1);
  std::string out = r.out();
  EXPECT_NE(out.find("このデータフォルダは別の KVR が使っています（ポート " +
                     std::to_string(launched.port()) + "）\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Ctrl-C"), std::string::npos) << out;
  EXPECT_EQ(out.find("new data folder"), std::string::npos) << out;
  EXPECT_FALSE(launched.exists("config.json")) << "the script wrote no configuration into it";
  EXPECT_EQ(launched.get("/api/info").status, 200);
  EXPECT_EQ(launched.stop(SIGINT), 0);
  fs::remove_all(home);
}

}  // namespace
