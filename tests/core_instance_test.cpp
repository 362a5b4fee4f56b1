// Single-instance control of the real core: a core of the same version, an older core (a small
// fake HTTP peer in this test), something else holding the port, and a port that cannot be bound.
#include <gtest/gtest.h>

#include <atomic>

#include "support/core.h"
#include "support/peer.h"

namespace {

using kvrtest::Core;
using kvrtest::jsonAnswer;
using kvrtest::Peer;
using kvrtest::waitUntil;
using namespace std::chrono_literals;

TEST(CoreInstance, SameVersionOnlyOpensTheConsole) {
  Core first;
  ASSERT_TRUE(first.start()) << first.err();
  Core second;
  Core::StartOpts o;
  o.args = {"-port", std::to_string(first.port()), "-nobrowser"};
  o.waitReady = false;
  ASSERT_TRUE(second.start(o));
  EXPECT_EQ(second.wait(), 0);
  const std::string url = "http://localhost:" + std::to_string(first.port()) + "/";
  EXPECT_NE(second.out().find("既に起動しています。画面を開きます: " + url + "\n"), std::string::npos)
      << second.out();
  EXPECT_EQ(second.openerCalls(), std::vector<std::string>{url}) << "opened even with -nobrowser";
  EXPECT_EQ(second.err().find("で待機中"), std::string::npos) << "never listened";
  EXPECT_FALSE(second.exists("autosave/machine1.json")) << "never saved";
  EXPECT_EQ(first.get("/api/info").status, 200);
}

TEST(CoreInstance, OlderCoreIsAskedToQuitAndItsStateLoaded) {
  struct Case {
    const char* info;     // body of the peer's /api/info
    const char* version;  // as the message shows it
  };
  for (const Case c : {Case{R"({"version":"2.0.40","appName":"x"})", "2.0.40"},
                       Case{R"({"appName":"no version key"})", "?"}}) {
    Core core;
    std::atomic<bool> quitAsked{false};
    Peer* self = nullptr;
    Peer peer(core.port(), [&](const std::string& head) -> std::string {
      if (head.rfind("GET /api/info ", 0) == 0) return jsonAnswer(c.info);
      if (head.rfind("POST /api/quit ", 0) == 0) {
        // What an older core does when told to quit: save, answer, stop listening.
        core.writeFile("autosave/machine1.json", R"({"state":{"games":77}})");
        quitAsked = true;
        self->stopListening();
        return jsonAnswer(R"({"ok":true})");
      }
      return "";
    });
    self = &peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(core.start()) << core.out() << core.err();
    EXPECT_TRUE(quitAsked);
    std::string msg = std::string("別のバージョンの KVR（") + c.version +
                      "）が動いています。終了させて Ver 2.0.51 を起動します…\n";
    EXPECT_NE(core.out().find(msg), std::string::npos) << core.out();
    EXPECT_EQ(core.get("/api/state?m=1").json()["stats"]["games"], 77) << "state saved by the older core";
    EXPECT_EQ(core.stop(SIGINT), 0);
  }
}

TEST(CoreInstance, PortHeldBySomethingElse) {
  Core core;
  Peer stranger(core.port(), [](const std::string&) { return std::string(); });
  ASSERT_TRUE(stranger.ok());
  Core::StartOpts o;
  o.waitReady = false;
  ASSERT_TRUE(core.start(o));
  // 50 attempts of 200 ms sleep + probe: 10 to 20 s.
  EXPECT_EQ(core.wait(60s), 0);
  std::string out = core.out();
  EXPECT_NE(out.find("別のバージョンの KVR（?）が動いています。"), std::string::npos) << out;
  EXPECT_NE(out.find("前の KVR を終了できませんでした。黒いウィンドウを閉じてから起動し直してください。\n"
                     "Enterキーで終了\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(core.err().find("で待機中"), std::string::npos);
}

TEST(CoreInstance, ListenFailureWaitsForEnter) {
  Core core;
  Peer bound(core.port(), nullptr, /*listen=*/false);  // bound, not listening: the probe fails
  ASSERT_TRUE(bound.ok());
  Core::StartOpts o;
  o.waitReady = false;
  o.stdinPipe = true;
  ASSERT_TRUE(core.start(o));
  ASSERT_TRUE(waitUntil([&] { return core.out().find("Enterキーで終了") != std::string::npos; }));
  EXPECT_NE(core.err().find("起動できません: "), std::string::npos) << core.err();
  EXPECT_TRUE(core.running()) << "waits for the Enter key";
  core.writeStdin("\n");
  EXPECT_EQ(core.wait(), 0);
}

}  // namespace
