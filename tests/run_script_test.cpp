// The README's run command as a newcomer meets it: it says what it is doing before each long
// stage, starts the demo on a fresh data folder, moves an old data folder to the launcher's once,
// and ends with the line that says where the counts were saved.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/core.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunCommand {
  pid_t pid = -1;
  std::string out;  // file with standard output and error
  ~RunCommand() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // bash scripts/run -nobrowser -port <port>, with the environment `env` added.
  bool start(const std::string& src, int port, const std::vector<std::string>& env,
             const std::string& outFile) {
    out = outFile;
    std::vector<std::string> args = {"bash", src + "/scripts/run", "-nobrowser", "-port",
                                     std::to_string(port)};
    std::vector<std::string> envs;
    for (char** e = environ; *e; e++) {
      std::string v = *e;
      bool replaced = false;
      for (const auto& x : env) replaced |= v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1);
      if (!replaced && v.rfind("KVR_DATA_DIR=", 0) != 0 && v.rfind("XDG_DATA_HOME=", 0) != 0)
        envs.push_back(v);
    }
    for (const auto& x : env) envs.push_back(x);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, src.c_str());
    int rc = posix_spawn(&pid, "/bin/bash", &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0;
  }
  std::string text() const { return slurp(out); }
  // Ctrl-C: the script hands it to the core, which saves and ends.
  int interrupt() {
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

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
    RunCommand r;
    ASSERT_TRUE(r.start(KVR_SOURCE_DIR, port, {"HOME=" + home}, home + ".out"));
    // Until the core says it is listening it has not yet taken over Ctrl-C from the script.
    ASSERT_TRUE(kvrtest::waitUntil([&] { return r.text().find("で待機中") != std::string::npos; },
                                   170s))
        << r.text();
    if (!c.oldFolder) {
      ASSERT_TRUE(kvrtest::waitUntil(
          [&] { return r.text().find("machine 1 is counting the demo") != std::string::npos; }, 20s))
          << r.text();
    }
    EXPECT_EQ(r.interrupt(), 0);
    std::string out = r.text();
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

}  // namespace
