// One core per data folder: the real core locks kvr.lock in its data folder before it reads
// anything there and writes its port and version into it once it listens. A second core on the
// same folder, on any port, leaves it alone when it is of the same version and takes it over from
// another version. Other holders are played by this test: it locks the file itself (as an older
// core would) and answers on a port of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "support/core.h"
#include "support/peer.h"

namespace {

namespace fs = std::filesystem;
using kvrtest::Core;
using kvrtest::jsonAnswer;
using kvrtest::Peer;
using namespace std::chrono_literals;

const char* const kVersion = "2.0.51";

std::string inUseLine(const std::string& port) {
  return "このデータフォルダは別の KVR が使っています（ポート " + port + "）\n";
}

// Every entry below dir with its bytes (folders as "/"), to show that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_directory()) {
      out[rel] = "/";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// A core on dir that is told nothing but the folder and its own port.
Core::StartOpts onFolder(const std::string& dir, int port, bool waitReady) {
  Core::StartOpts o;
  o.defaultArgs = false;
  o.args = {"-dir", dir, "-port", std::to_string(port), "-nobrowser"};
  o.waitReady = waitReady;
  return o;
}

// What a holder wrote into the lock file.
nlohmann::json lockText(const Core& core) {
  return nlohmann::json::parse(core.file("kvr.lock"), nullptr, false);
}

// The test as the holder of a data folder: the lock taken the way a core takes it.
class FolderHolder {
 public:
  explicit FolderHolder(const std::string& dir) {
    fs::create_directories(dir);
    fd_ = ::open((dir + "/kvr.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~FolderHolder() { release(); }
  bool locked() const { return locked_; }
  void write(const std::string& text) {
    [[maybe_unused]] int rc = ::ftruncate(fd_, 0);
    [[maybe_unused]] ssize_t n = ::pwrite(fd_, text.data(), text.size(), 0);
  }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

TEST(CoreFolderLock, ASecondCoreOfThisVersionLeavesTheFolderAlone) {
  Core first;
  ASSERT_TRUE(first.start()) << first.err();
  auto lock = lockText(first);
  EXPECT_EQ(lock["port"], first.port()) << first.file("kvr.lock");
  EXPECT_EQ(lock["version"], kVersion);
  EXPECT_EQ(lock["pid"], first.pid());
  const auto before = snapshot(first.dir());

  struct Case {
    const char* what;
    bool samePort;
  };
  for (const Case c : {Case{"on another port", false}, Case{"on the same port", true}}) {
    SCOPED_TRACE(c.what);
    Core second;
    const int port = c.samePort ? first.port() : second.port();
    ASSERT_TRUE(second.start(onFolder(first.dir(), port, false)));
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.out().find(inUseLine(std::to_string(first.port()))), std::string::npos)
        << second.out();
    EXPECT_EQ(second.out().find("データフォルダ: "), std::string::npos) << "no banner of a start";
    EXPECT_EQ(second.err().find("で待機中"), std::string::npos) << "never listened";
    EXPECT_TRUE(second.openerCalls().empty());
    EXPECT_EQ(snapshot(first.dir()), before) << "the first core's files are as they were";
  }
  EXPECT_EQ(first.get("/api/info").status, 200);
  EXPECT_EQ(first.stop(SIGINT), 0);
}

TEST(CoreFolderLock, AKilledCoreLeavesNoLockBehind) {
  Core first;
  ASSERT_TRUE(first.start()) << first.err();
  EXPECT_EQ(first.stop(SIGKILL), 128 + SIGKILL);
  Core second;
  ASSERT_TRUE(second.start(onFolder(first.dir(), second.port(), true))) << second.out();
  std::string out = second.out();
  EXPECT_EQ(out.find("このデータフォルダは"), std::string::npos) << out;
  EXPECT_EQ(out.find("別のバージョン"), std::string::npos) << out;
  auto lock = lockText(first);
  EXPECT_EQ(lock["port"], second.port()) << first.file("kvr.lock");
  EXPECT_EQ(lock["pid"], second.pid());
  EXPECT_EQ(second.stop(SIGINT), 0);
}

TEST(CoreFolderLock, AnotherVersionHandsTheFolderOverOnceItLetsGo) {
  struct Case {
    const char* what;
    bool letsGo;  // after its port closed, saves and ends (else it keeps the folder)
  };
  for (const Case c : {Case{"lets go after saving", true}, Case{"never lets go", false}}) {
    SCOPED_TRACE(c.what);
    Core core;  // the newer core; the older one is this test
    FolderHolder older(core.dir());
    ASSERT_TRUE(older.locked());
    const int olderPort = kvrtest::freePort();
    older.write(R"({"port":)" + std::to_string(olderPort) + R"(,"version":"2.0.40","pid":1})");
    Peer* self = nullptr;
    std::atomic<bool> quitAsked{false};
    Peer peer(olderPort, [&](const std::string& head) -> std::string {
      if (head.rfind("GET /api/info ", 0) == 0) return jsonAnswer(R"({"version":"2.0.40"})");
      if (head.rfind("POST /api/quit ", 0) == 0) {
        quitAsked = true;
        self->stopListening();
        return jsonAnswer(R"({"ok":true})");
      }
      return "";
    });
    // What an older core does after its port has closed: save, then end.
    std::jthread ending([&] {
      if (!c.letsGo || !kvrtest::waitUntil([&] { return quitAsked.load(); }, 60s)) return;
      std::this_thread::sleep_for(1500ms);
      core.writeFile("autosave/machine1.json", R"({"state":{"games":77}})");
      older.release();
    });
    self = &peer;
    ASSERT_TRUE(peer.ok());
    const auto before = snapshot(core.dir());

    ASSERT_TRUE(core.start(onFolder(core.dir(), core.port(), c.letsGo)));
    if (c.letsGo) {
      ASSERT_TRUE(core.running()) << core.out() << core.err();
    } else {
      EXPECT_EQ(core.wait(60s), 0);
    }
    ending.join();
    EXPECT_TRUE(quitAsked);
    const std::string out = core.out();
    EXPECT_NE(out.find("別のバージョンの KVR（2.0.40）が動いています。終了させて Ver 2.0.51 を起動します…\n"),
              std::string::npos)
        << out;
    if (c.letsGo) {
      EXPECT_EQ(core.get("/api/state?m=1").json()["stats"]["games"], 77)
          << "what the older core saved before it let go";
      auto lock = lockText(core);
      EXPECT_EQ(lock["port"], core.port()) << core.file("kvr.lock");
      EXPECT_EQ(lock["version"], kVersion);
      EXPECT_EQ(core.stop(SIGINT), 0);
    } else {
      EXPECT_NE(out.find("前の KVR を終了できませんでした。黒いウィンドウを閉じてから起動し直してください。\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(core.err().find("で待機中"), std::string::npos);
      EXPECT_EQ(snapshot(core.dir()), before) << "nothing written";
    }
  }
}

TEST(CoreFolderLock, AHolderIsGivenTimeToSayWhereItListens) {
  struct Case {
    const char* what;
    bool says;  // writes its port a while after the second core came
    const char* port;
  };
  for (const Case c : {Case{"says it later", true, "8799"}, Case{"never says", false, "?"}}) {
    SCOPED_TRACE(c.what);
    Core core;
    FolderHolder starting(core.dir());
    ASSERT_TRUE(starting.locked());
    std::jthread later([&] {
      if (!c.says) return;
      std::this_thread::sleep_for(1500ms);
      starting.write(std::string(R"({"port":8799,"version":")") + kVersion + R"(","pid":1})");
    });
    ASSERT_TRUE(core.start(onFolder(core.dir(), core.port(), false)));
    EXPECT_EQ(core.wait(60s), 1);
    later.join();
    EXPECT_NE(core.out().find(inUseLine(c.port)), std::string::npos) << core.out();
  }
}

}  // namespace
