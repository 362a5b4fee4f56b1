// The browser's Bluetooth relay through the real core: the test plays the console page (the
// /api/ble/* calls) and, behind it, the counter board (the bytes it relays).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "rxq7auth/testkey.h"
#include "support/core.h"

namespace {

using namespace std::chrono_literals;
using kvrtest::Core;
using kvrtest::waitUntil;
using nlohmann::json;

const char* kStalled = "ブラウザとの BLE 中継が止まりました（操作画面を開いて BLE 接続してください）";

class BleRelay : public ::testing::Test {
 protected:
  Core core;

  void SetUp() override {
    // Machine 1 is reached through the relay, machine 2 over a serial port nobody has.
    core.writeConfig(R"({"machineCount":2,"conns":[{"ble":true,"auto":true},
                         {"port":"/nonexistent/tty","auto":false}]})");
    ASSERT_TRUE(core.start()) << core.err();
    ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "BLE待機"; })) << conn(1);
  }

  json conn(int m) {
    json info = core.get("/api/info").json();
    if (!info.is_object() || !info["conns"].is_array()) return json();
    return info["conns"][m - 1];
  }
  json rawOf(int m) { return core.get("/api/state?m=" + std::to_string(m)).json()["stats"]; }

  json open(int m = 1) { return core.post("/api/ble/open", json{{"m", m}}.dump()).json(); }
  json close(int m = 1) { return core.post("/api/ble/close", json{{"m", m}}.dump()).json(); }
  // One pump step of the page: relays rx, collects what the core sends to the board.
  json xfer(const std::string& rx, int m = 1) {
    json j = core.post("/api/ble/xfer", json{{"m", m}, {"rx", rx}}.dump()).json();
    if (j.is_object() && j.value("open", false)) toBoard += j.value("tx", std::string());
    return j;
  }
  // Pumps like the page (so the relay stays alive) until cond holds.
  bool pumpUntil(const std::function<bool()>& cond) {
    return waitUntil([&] {
      xfer("");
      return cond();
    });
  }

  // Answers the core's identity query over the relay as a board with this SN.
  void identify(const std::string& snHex, uint32_t serial) {
    ASSERT_TRUE(pumpUntil([&] { return toBoard.find("#ID\r\n") != std::string::npos; })) << toBoard;
    toBoard.clear();
    kvr::Bytes sn;
    ASSERT_TRUE(kvr::hexDecode(snHex, sn));
    std::string certHex = kvr::hexEncode(kvr::testkey::makeCert(sn, serial, keys.xy()));
    std::string reply = "$ID," + snHex + "," + certHex + ",1,BLE-1.0\r\n";
    for (size_t k = 0; k < reply.size(); k += 20) ASSERT_EQ(xfer(reply.substr(k, 20))["open"], true);
    ASSERT_TRUE(pumpUntil([&] { return conn(1)["sn"] == snHex; })) << conn(1);
  }

  kvr::testkey::KeyPair keys;
  std::string toBoard;  // everything the core sent towards the board
};

TEST_F(BleRelay, OpenRelayCloseWithALineSplitOverSeveralExchanges) {
  EXPECT_EQ(open(), (json{{"ok", true}}));
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "接続中"; })) << conn(1);

  for (const char* piece : {"$CNT,1,12", "3,45,0,", "0,0,0", "\r", "\n"}) {
    json j = xfer(piece);
    ASSERT_EQ(j["open"], true) << j;
    ASSERT_TRUE(j["tx"].is_string()) << j;
  }
  ASSERT_TRUE(pumpUntil([&] { return rawOf(1)["rawIn"] == 123; })) << rawOf(1);
  EXPECT_EQ(rawOf(1)["rawOut"], 45);
  EXPECT_EQ(conn(1)["status"], "受信中");

  EXPECT_EQ(close(), (json{{"ok", true}}));
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "BLE待機"; })) << conn(1);
  EXPECT_EQ(conn(1)["err"], "");  // closed by the page: no error
  EXPECT_EQ(xfer("$CNT,2,200,45,0,0,0,0\r\n"), (json{{"open", false}}));
  EXPECT_EQ(close(), (json{{"ok", true}}));  // nothing to close: still fine
}

TEST_F(BleRelay, IdentityQueryRunsOverTheRelay) {
  ASSERT_EQ(open(), (json{{"ok", true}}));
  ASSERT_TRUE(pumpUntil([&] { return toBoard.find("#ID\r\n") != std::string::npos; })) << toBoard;

  kvr::testkey::KeyPair kp;
  kvr::Bytes sn;
  ASSERT_TRUE(kvr::hexDecode("0A1B2C3D4E5F607182", sn));
  std::string certHex = kvr::hexEncode(kvr::testkey::makeCert(sn, 4242, kp.xy()));
  toBoard.clear();
  std::string reply = "$ID,0a1b2c3d4e5f607182," + certHex + ",1,BLE-1.0\r\n";
  // Over BLE the reply comes in notification-sized pieces.
  for (size_t k = 0; k < reply.size(); k += 20) ASSERT_EQ(xfer(reply.substr(k, 20))["open"], true);

  ASSERT_TRUE(pumpUntil([&] { return conn(1)["sn"] == "0A1B2C3D4E5F607182"; })) << conn(1);
  EXPECT_EQ(conn(1)["serial"], 4242);
  EXPECT_EQ(conn(1)["status"], "受信中");
  // A newly identified board is asked for a report at once.
  EXPECT_TRUE(pumpUntil([&] { return toBoard.find('S') != std::string::npos; })) << toBoard;
}

// A relay that ends and opens again keeps the baseline for the same board (medals inserted in
// between arrive), but another board's lifetime counters are a new baseline, never a burst.
TEST_F(BleRelay, ReopenedRelayCountsTheSameBoardAndRebaselinesAnother) {
  ASSERT_EQ(core.post("/api/cmd", R"({"m":1,"cmd":"start"})").status, 200);
  ASSERT_EQ(open(), (json{{"ok", true}}));
  identify("0A1B2C3D4E5F607182", 1);
  ASSERT_EQ(xfer("$CNT,1,100,50,0,0,0,0\r\n")["open"], true);
  ASSERT_TRUE(pumpUntil([&] { return rawOf(1)["rawIn"] == 100; })) << rawOf(1);
  ASSERT_EQ(rawOf(1)["in"], 0);

  // The same board after the relay came back: the 90 medals inserted meanwhile count.
  ASSERT_EQ(close(), (json{{"ok", true}}));
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "BLE待機"; })) << conn(1);
  ASSERT_EQ(open(), (json{{"ok", true}}));
  toBoard.clear();
  ASSERT_EQ(xfer("$CNT,2,190,50,0,0,0,0\r\n")["open"], true);
  identify("0A1B2C3D4E5F607182", 1);
  ASSERT_TRUE(pumpUntil([&] { return rawOf(1)["rawIn"] == 190; })) << rawOf(1);
  EXPECT_EQ(rawOf(1)["in"], 90);

  // Another board: its counters only set the new baseline.
  ASSERT_EQ(close(), (json{{"ok", true}}));
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "BLE待機"; })) << conn(1);
  ASSERT_EQ(open(), (json{{"ok", true}}));
  toBoard.clear();
  ASSERT_EQ(xfer("$CNT,1,500000,480000,9,7,0,0\r\n")["open"], true);
  identify("FFEEDDCCBBAA998877", 2);
  ASSERT_TRUE(pumpUntil([&] { return rawOf(1)["rawIn"] == 500000; })) << rawOf(1);
  EXPECT_EQ(rawOf(1)["in"], 90);
  EXPECT_EQ(rawOf(1)["bigCount"], 0);
  ASSERT_EQ(xfer("$CNT,2,500003,480000,9,7,0,0\r\n")["open"], true);
  ASSERT_TRUE(pumpUntil([&] { return rawOf(1)["in"] == 93; })) << rawOf(1);
}

TEST_F(BleRelay, ARelayThePageStopsFeedingEndsAfterFiveSeconds) {
  ASSERT_EQ(open(), (json{{"ok", true}}));
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "接続中"; })) << conn(1);
  // No more exchanges: the page froze.
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "BLE待機"; }, 30s)) << conn(1);
  EXPECT_EQ(conn(1)["err"], kStalled);
  EXPECT_EQ(xfer(""), (json{{"open", false}}));

  // The page comes back and opens again; the error is cleared with the new link.
  ASSERT_EQ(open(), (json{{"ok", true}}));
  ASSERT_TRUE(pumpUntil([&] { return conn(1)["status"] == "接続中"; })) << conn(1);
  EXPECT_EQ(conn(1)["err"], "");
}

TEST_F(BleRelay, SecondOpenReplacesTheFirstQuietly) {
  ASSERT_EQ(open(), (json{{"ok", true}}));
  ASSERT_EQ(xfer("$CNT,1,10,"), (json{{"open", true}, {"tx", ""}}));  // half a line on port 1
  ASSERT_EQ(open(), (json{{"ok", true}}));
  // The new port starts clean: the half line of the first one never joins the next line.
  ASSERT_EQ(xfer("$CNT,1,77,5,0,0,0,0\r\n")["open"], true);
  ASSERT_TRUE(pumpUntil([&] { return rawOf(1)["rawIn"] == 77; })) << rawOf(1);
  // Pump past the first relay's end: it must not have touched the connection.
  for (int k = 0; k < 10; k++) {
    xfer("");
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(conn(1)["status"], "受信中");
  EXPECT_EQ(conn(1)["err"], "");
  EXPECT_EQ(xfer("")["open"], true);
}

TEST_F(BleRelay, DisconnectEndsTheRelayAndRefusesANewOne) {
  ASSERT_EQ(open(), (json{{"ok", true}}));
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "接続中"; })) << conn(1);
  ASSERT_EQ(core.post("/api/cmd", R"({"m":1,"cmd":"disconnect"})").status, 200);
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "未接続"; })) << conn(1);
  EXPECT_EQ(xfer("$CNT,1,5,5,0,0,0,0\r\n"), (json{{"open", false}}));
  // The page's automatic re-open must not bring a stopped link back.
  auto r = core.post("/api/ble/open", R"({"m":1})");
  EXPECT_EQ(r.status, 400);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(conn(1)["status"], "未接続");
  EXPECT_EQ(conn(1)["err"], "");

  ASSERT_EQ(core.post("/api/cmd", R"({"m":1,"cmd":"connect"})").status, 200);
  ASSERT_TRUE(waitUntil([&] { return conn(1)["status"] == "BLE待機"; })) << conn(1);
  EXPECT_EQ(open(), (json{{"ok", true}}));
}

TEST_F(BleRelay, MachineNotSetToBLEIsRefused) {
  auto r = core.post("/api/ble/open", R"({"m":2})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json(), (json{{"error", "この台は BLE 接続に設定されていません（通信設定で「BLE」を選んで保存してください）"}}));
  EXPECT_EQ(xfer("", 2), (json{{"open", false}}));
  EXPECT_EQ(xfer("", 3), (json{{"open", false}}));
}

TEST_F(BleRelay, BadBodiesAndMethods) {
  const char* bodies[] = {"",         "not json",         "{}",          R"({"m":0})",
                          R"({"m":5})", R"({"m":"1"})",     R"({"m":1.5})", R"({"m":1,"rx":5})",
                          "[1]",      R"({"m":1,"rx":"x")", "null"};
  for (const char* path : {"/api/ble/open", "/api/ble/xfer", "/api/ble/close"}) {
    for (const char* b : bodies) {
      auto r = core.post(path, b);
      EXPECT_EQ(r.status, 400) << path << " " << b;
      EXPECT_EQ(r.json(), (json{{"error", "リクエストが正しくありません"}})) << path << " " << b;
    }
    auto g = core.get(std::string(path) + "?m=1");
    EXPECT_EQ(g.status, 405) << path;
    EXPECT_EQ(g.body, "POST only\n") << path;
  }
  // Nothing of that opened a relay.
  EXPECT_EQ(conn(1)["status"], "BLE待機");
}

}  // namespace
