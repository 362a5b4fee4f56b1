// The serial link end to end: the real core connected to the emulated board on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>

#include "link/port.h"
#include "link/serial_port.h"
#include "link_emu.h"
#include "support/core.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct TempDir {
  std::string dir;
  TempDir() {
    char tmpl[] = "/tmp/kvr-link-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(dir); }
};

class SerialLink : public ::testing::Test {
 protected:
  TempDir tmp;
  kvrtest::Core core;
  linktest::Emu emu;
  std::string link;  // where the emulator publishes itself
  std::string key;   // its key file: the same board across restarts

  void SetUp() override {
    link = tmp.dir + "/rxq7";
    key = tmp.dir + "/board.pem";
  }

  void startCore(const std::string& port, const std::string& more = "") {
    core.writeConfig(R"({"conns":[{"port":")" + port + R"(","auto":true)" + more + "}]}");
    ASSERT_TRUE(core.start());
  }
  bool startEmu(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--idle", "--key", key});
    return emu.start(link, args);
  }

  json conn() {
    json j = core.get("/api/info").json();
    return j.is_object() ? j["conns"][0] : json();
  }
  std::string status() {
    json c = conn();
    return c.is_object() ? c["status"].get<std::string>() : "";
  }
  bool waitStatus(const std::string& want) {
    return kvrtest::waitUntil([&] { return status() == want; }, 30s);
  }
  json stats() { return core.get("/api/state?m=1").json()["stats"]; }
  int64_t in() {
    json s = stats();
    return s.is_object() ? s["in"].get<int64_t>() : -1;
  }
  int64_t out() {
    json s = stats();
    return s.is_object() ? s["out"].get<int64_t>() : -1;
  }
  std::vector<std::string> monitor() {
    std::vector<std::string> out;
    for (const auto& l : core.get("/api/monitor?m=1").json()) out.push_back(l.get<std::string>());
    return out;
  }
  // Monitor lines without their "hh:mm:ss.mmm " time stamp.
  std::vector<std::string> monitorLines() {
    std::vector<std::string> out;
    for (const auto& l : monitor()) out.push_back(l.size() > 13 ? l.substr(13) : "");
    return out;
  }
  bool monitorHas(const std::string& line) {
    return kvrtest::waitUntil([&] {
      for (const auto& l : monitorLines()) {
        if (l == line) return true;
      }
      return false;
    }, 30s);
  }
  kvrtest::Response cmd(const std::string& c) {
    return core.post("/api/cmd", R"({"m":1,"cmd":")" + c + R"("})");
  }
  void anotherBoardAfterAnOutage(std::vector<std::string> board);
  std::string firstSN;

  // Sends a line and waits until the core has seen it.
  void feed(const std::string& line) {
    emu.control("send " + line);
    ASSERT_TRUE(monitorHas(line)) << line;
  }
};

TEST_F(SerialLink, CountsTheBoardsMedalsWithIdentity) {
  ASSERT_TRUE(startEmu({"--serial", "77"}));
  startCore(link);
  // The identity answer confirms the board: status, SN and serial number, and a poke for a report.
  ASSERT_TRUE(waitStatus("受信中")) << status();
  ASSERT_TRUE(kvrtest::waitUntil([&] { return conn()["serial"] == 77; }, 30s)) << conn().dump();
  EXPECT_EQ(conn()["sn"].get<std::string>().size(), 18u);
  ASSERT_TRUE(monitorHas("$CNT,0,0,0,0,0,0,0,1,0,0"));  // the board's answer to "S"

  ASSERT_EQ(cmd("start").status, 200);
  feed("$CNT,1,100,0,0,0,0,0,1,0,0");  // counted from the baseline of 0: a burst
  int64_t base = in();
  feed("$CNT,2,101,0,0,0,0,0,1,0,0");
  feed("$CNT,3,102,0,0,0,0,0,1,0,0");
  feed("$CNT,4,103,0,0,0,0,0,1,0,0");
  EXPECT_EQ(in(), base + 3);

  // Each monitor line: "hh:mm:ss.mmm " and the line.
  auto mon = monitor();
  ASSERT_FALSE(mon.empty());
  const std::string& last = mon.back();
  ASSERT_GE(last.size(), 13u);
  EXPECT_EQ(last[2], ':');
  EXPECT_EQ(last[5], ':');
  EXPECT_EQ(last[8], '.');
  EXPECT_EQ(last[12], ' ');
}

TEST_F(SerialLink, LineEndsAndTheLengthCap) {
  ASSERT_TRUE(startEmu());
  startCore(link);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_EQ(cmd("start").status, 200);
  feed("$CNT,1,10,0,0,0,0,0,1,0,0");
  int64_t base = in();

  // CR LF, a lone CR and a lone LF each end one line; no empty line reaches the monitor.
  emu.control("sendraw $CNT,2,11,0,0,0,0,0,1,0,0\\r\\n$CNT,3,12,0,0,0,0,0,1,0,0\\r$CNT,4,13,0,0,0,0,0,1,0,0\\n");
  ASSERT_TRUE(monitorHas("$CNT,4,13,0,0,0,0,0,1,0,0"));
  EXPECT_EQ(in(), base + 3);
  int seen = 0;
  for (const auto& l : monitorLines()) {
    EXPECT_FALSE(l.empty());
    if (l == "$CNT,2,11,0,0,0,0,0,1,0,0") seen++;
  }
  EXPECT_EQ(seen, 1);

  // 1500 bytes: the first 1024 reach the monitor and the machine (fields after the tenth are
  // ignored, so the cut line still counts its medal).
  std::string longLine = "$CNT,5,14,0,0,0,0,0,1,0,0," + std::string(1500 - 27, 'x');
  ASSERT_EQ(longLine.size(), 1499u);
  longLine += "y";
  emu.control("send " + longLine);
  ASSERT_TRUE(monitorHas(longLine.substr(0, 1024)));
  EXPECT_EQ(in(), base + 4);
  feed("$CNT,6,15,0,0,0,0,0,1,0,0");  // the next line is whole again
  EXPECT_EQ(in(), base + 5);
}

TEST_F(SerialLink, BoardGoneIsAnErrorAndTheLinkRecovers) {
  ASSERT_TRUE(startEmu());
  startCore(link);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_EQ(cmd("start").status, 200);
  feed("$CNT,1,200,100,0,0,0,0,1,0,0");
  int64_t base = in(), baseOut = out();

  emu.kill();
  ASSERT_TRUE(waitStatus("エラー")) << status();
  EXPECT_NE(conn()["err"].get<std::string>(), "");

  // The same board comes back under the same path, its counters grown meanwhile (the line waits
  // in the board's output until the core opens it): those medals still arrive.
  ASSERT_TRUE(startEmu());
  emu.control("send $CNT,2,210,104,0,0,0,0,1,0,0");
  ASSERT_TRUE(emu.sync());
  ASSERT_TRUE(waitStatus("受信中")) << status() << " " << conn().dump();
  ASSERT_TRUE(monitorHas("$CNT,2,210,104,0,0,0,0,1,0,0"));
  ASSERT_TRUE(kvrtest::waitUntil([&] { return in() == base + 10; }, 30s)) << in() - base;
  EXPECT_EQ(out(), baseOut + 4);
}

// After an outage another board answers: its lifetime counters are a new baseline, never a burst.
// `board` are the emulator options of the second board.
void SerialLink::anotherBoardAfterAnOutage(std::vector<std::string> board) {
  ASSERT_TRUE(startEmu());
  startCore(link);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_TRUE(kvrtest::waitUntil([&] { return conn()["sn"] != ""; }, 30s));
  firstSN = conn()["sn"];
  ASSERT_EQ(cmd("start").status, 200);
  feed("$CNT,1,200,100,0,0,0,0,1,0,0");
  int64_t base = in();

  emu.kill();
  ASSERT_TRUE(waitStatus("エラー"));
  key += ".other";  // another board with its own key, SN and lifetime counters
  ASSERT_TRUE(startEmu(board));
  emu.control("send $CNT,9,50000,40000,0,0,0,0,1,0,0");
  ASSERT_TRUE(emu.sync());
  ASSERT_TRUE(monitorHas("$CNT,9,50000,40000,0,0,0,0,1,0,0"));
  feed("$CNT,10,50001,40000,0,0,0,0,1,0,0");
  // Only the medal after the new baseline counts (the lines wait for the board's answer).
  ASSERT_TRUE(kvrtest::waitUntil([&] { return in() == base + 1; }, 30s)) << in() - base;
}

TEST_F(SerialLink, AnotherBoardAfterAnOutageStartsANewBaseline) {
  anotherBoardAfterAnOutage({});
  EXPECT_NE(conn()["sn"], firstSN);  // the new board's identity replaced the old one
}

TEST_F(SerialLink, AnotherUnprovisionedBoardAfterAnOutageStartsANewBaseline) {
  anotherBoardAfterAnOutage({"--no-cert"});
  EXPECT_EQ(conn()["sn"], firstSN);  // a failed identity keeps the last one
}

TEST_F(SerialLink, DisconnectStaysAndTheNextLineOnlyRebaselines) {
  ASSERT_TRUE(startEmu());
  startCore(link);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_EQ(cmd("start").status, 200);
  feed("$CNT,1,100,0,0,0,0,0,1,0,0");
  int64_t base = in();

  ASSERT_EQ(cmd("disconnect").status, 200);
  EXPECT_EQ(status(), "未接続");
  std::this_thread::sleep_for(300ms);  // the ending read loop must not overwrite it
  EXPECT_EQ(status(), "未接続");
  EXPECT_EQ(cmd("devSend").json()["error"], "RX-Q7に接続されていません");

  // The board counts on while disconnected; its next report is the first line of the new link.
  emu.control("send $CNT,2,150,0,0,0,0,0,1,0,0");
  ASSERT_TRUE(emu.sync());
  ASSERT_EQ(cmd("connect").status, 200);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_TRUE(monitorHas("$CNT,2,150,0,0,0,0,0,1,0,0"));
  EXPECT_EQ(in(), base);  // only a new baseline
  feed("$CNT,3,151,0,0,0,0,0,1,0,0");
  EXPECT_EQ(in(), base + 1);
}

TEST_F(SerialLink, SilentBoardStillCountsWithoutIdentity) {
  ASSERT_TRUE(startEmu({"--reply", "ID=silent"}));
  startCore(link);
  ASSERT_TRUE(waitStatus("接続中"));
  ASSERT_EQ(cmd("start").status, 200);
  feed("$CNT,1,100,0,0,0,0,0,1,0,0");
  EXPECT_EQ(status(), "受信中");
  int64_t base = in();
  feed("$CNT,2,101,0,0,0,0,0,1,0,0");
  EXPECT_EQ(in(), base + 1);
  EXPECT_EQ(conn()["sn"], "");
  EXPECT_EQ(conn()["serial"], 0);
}

TEST_F(SerialLink, ErrorReplyToTheIdentityQueryLeavesNoIdentity) {
  ASSERT_TRUE(startEmu({"--reply", "ID=err"}));
  startCore(link);
  ASSERT_TRUE(monitorHas("$ERR,ID"));
  EXPECT_EQ(conn()["sn"], "");
  EXPECT_EQ(status(), "接続中");
}

TEST_F(SerialLink, DeviceCommandsReachTheBoard) {
  ASSERT_TRUE(startEmu());
  startCore(link);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_EQ(cmd("devVer").status, 200);
  ASSERT_TRUE(monitorHas("$VER,RXQ7-EMU,1.0"));
  ASSERT_EQ(cmd("devClear").status, 200);
  ASSERT_TRUE(monitorHas("$CLR"));
}

TEST_F(SerialLink, ARegularFileAsThePortIsRefusedAndLeftAlone) {
  std::string file = tmp.dir + "/notaport";
  std::ofstream(file) << "keep";
  startCore(file);
  ASSERT_TRUE(waitStatus("エラー"));
  EXPECT_EQ(conn()["err"], kvr::notDeviceError(file));
  std::this_thread::sleep_for(3500ms);  // a retry later, still untouched
  std::ifstream f(file);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep");
}

TEST_F(SerialLink, MissingDeviceIsAnErrorUntilItAppears) {
  startCore(link);
  ASSERT_TRUE(waitStatus("エラー"));
  EXPECT_NE(conn()["err"].get<std::string>().find(": ポートが見つかりません"), std::string::npos);
  ASSERT_TRUE(startEmu());
  ASSERT_TRUE(waitStatus("受信中"));
  EXPECT_EQ(conn()["err"], "");
}

// The emulator plays the simulator's model: every medal it reports is counted, exactly.
TEST_F(SerialLink, CountsEveryMedalOfAPlayingBoard) {
  core.writeConfig(R"({"conns":[{"port":")" + link + R"(","auto":false}]})");
  ASSERT_TRUE(core.start());
  ASSERT_EQ(cmd("start").status, 200);
  ASSERT_TRUE(emu.start(link, {"--sim", "10", "--key", key}));
  ASSERT_EQ(cmd("connect").status, 200);
  ASSERT_TRUE(kvrtest::waitUntil([&] { return in() >= 20; }, 60s)) << in();
  emu.kill();
  ASSERT_TRUE(waitStatus("エラー"));

  // The first counter line was the baseline; the machine counted the rest.
  ASSERT_LT(monitor().size(), 200u);  // the monitor still holds the first line
  unsigned firstIn = 0, firstOut = 0, lastIn = 0, lastOut = 0, seq, in0, out0;
  bool first = true;
  for (const auto& l : monitorLines()) {
    // Whole counter lines only (a line the board wrote while nobody read may have been cut).
    if (std::count(l.begin(), l.end(), ',') != 10 ||
        l.find_first_not_of("0123456789,", 5) != std::string::npos ||
        std::sscanf(l.c_str(), "$CNT,%u,%u,%u", &seq, &in0, &out0) != 3) {
      continue;
    }
    if (first) {
      firstIn = in0;
      firstOut = out0;
      first = false;
    }
    lastIn = in0;
    lastOut = out0;
  }
  ASSERT_FALSE(first);
  EXPECT_EQ(in(), int64_t(lastIn - firstIn));
  EXPECT_EQ(out(), int64_t(lastOut - firstOut));
  EXPECT_GT(stats()["games"].get<int64_t>(), 0);
}

}  // namespace

namespace {

// A board that stops taking bytes holds only the request that writes to it: the rest of the core
// answers at once, and the command answers its error after the write limit.
TEST_F(SerialLink, AStalledBoardHoldsOnlyTheCommandThatWritesToIt) {
  ASSERT_TRUE(startEmu());
  startCore(link);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_TRUE(emu.stall(true));

  std::atomic<bool> done{false};
  kvrtest::Response sent;
  double took = 0;
  std::thread dev([&] {
    auto t0 = std::chrono::steady_clock::now();
    sent = cmd("devSend");
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    done = true;
  });
  // While the write waits, other requests are answered without waiting for it.
  int answered = 0;
  while (!done) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = core.get("/api/info");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(s, 0.5) << "/api/info waited for the stalled write";
    answered++;
  }
  dev.join();
  EXPECT_GT(answered, 0);
  EXPECT_EQ(sent.status, 400);
  EXPECT_EQ(sent.json()["error"], kvr::kWriteTimeout);
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 5.0);

  ASSERT_TRUE(emu.stall(false));
  EXPECT_EQ(cmd("devSend").status, 200);
}

}  // namespace

namespace {

// What a board sent during a session, as the core kept it, re-counts through kvr-replay to the
// core's own counts.
TEST_F(SerialLink, ARecordedDayRecountsToTheCoresOwnCounts) {
  ASSERT_TRUE(startEmu());
  startCore(link);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_EQ(cmd("start").status, 200);
  ASSERT_EQ(core.post("/api/settings?m=1", R"({"name":"記録"})").status, 200);
  // Games of 3 medals with payouts now and then, a BIG of two games, then more games.
  int in = 1000, out = 400, big = 7, seq = 1;
  auto send = [&](bool bigOn) {
    feed("$CNT," + std::to_string(seq++) + "," + std::to_string(in) + "," + std::to_string(out) +
         ",0," + std::to_string(big) + ",0," + (bigOn ? "1" : "0") + ",1,0,0");
  };
  send(false);
  for (int g = 0; g < 12; g++) {
    in += 3;
    send(false);
    if (g % 3 == 0) {
      out += 8;
      send(false);
    }
  }
  big++;
  for (int g = 0; g < 2; g++) {
    in += 3;
    send(true);
    out += 15;
    send(true);
  }
  send(false);
  for (int g = 0; g < 5; g++) {
    in += 3;
    send(false);
  }
  ASSERT_TRUE(kvrtest::waitUntil([&] { return stats()["rawIn"] == in; }, 30s)) << stats().dump();
  ASSERT_TRUE(kvrtest::waitUntil([&] { return stats()["bigCount"] >= 1 && stats()["phase"] == "normal"; },
                                 30s))
      << stats().dump();
  json coreStats = stats();
  ASSERT_EQ(core.stop(SIGINT), 0);  // everything written, the recorded lines too
  json saved = json::parse(core.file("autosave/machine1.json"));

  std::string day;
  for (const auto& e : std::filesystem::directory_iterator(core.path("lines"))) {
    day = e.path().string();
    EXPECT_EQ(e.status().permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::none);
  }
  ASSERT_FALSE(day.empty()) << "no recorded day";
  EXPECT_NE(day.find("/lines/machine1-"), std::string::npos) << day;
  auto r = kvrtest::run({std::string(KVR_BIN_DIR) + "/kvr-replay", day});
  ASSERT_EQ(r.status, 0) << r.err;
  json replay = json::parse(r.out);
  for (const char* k : {"games", "in", "out", "bigCount", "regCount", "maxGain", "bonusG"}) {
    EXPECT_EQ(replay["stats"][k], coreStats[k]) << k;
  }
  const json& st = saved["state"];
  EXPECT_EQ(replay["state"]["games"], st["games"]);
  EXPECT_EQ(replay["state"]["in"], st["in"]);
  EXPECT_EQ(replay["state"]["out"], st["out"]);
  EXPECT_EQ(replay["state"]["history"].size(), st["history"].size());
  EXPECT_EQ(replay["settings"]["name"], "記録");
  EXPECT_GT(st["games"].get<int64_t>(), 10);
}

// A port given as a link (the emulator's published name) is followed again at every reconnect:
// after a hang-up the board comes back on another pseudo-terminal and the link moves with it.
TEST_F(SerialLink, ALinkedPortIsFollowedToTheBoardsNewTerminalAfterAHangUp) {
  ASSERT_TRUE(startEmu());
  startCore(link);
  ASSERT_TRUE(waitStatus("受信中"));
  ASSERT_EQ(cmd("start").status, 200);
  feed("$CNT,1,200,100,0,0,0,0,1,0,0");
  int64_t base = in();
  // Each link the core opens asks the board who it is first.
  auto links = [&] {
    int n = 0;
    for (const auto& l : core.get("/api/monitor?m=1&sent=1").json()) {
      n += l.get<std::string>().ends_with(" → #ID") ? 1 : 0;
    }
    return n;
  };
  ASSERT_TRUE(kvrtest::waitUntil([&] { return links() == 1; }, 30s));

  emu.control("hangup 300");
  ASSERT_TRUE(kvrtest::waitUntil([&] { return links() == 2; }, 30s)) << "a second link after the hang-up";
  ASSERT_TRUE(waitStatus("受信中"));
  feed("$CNT,2,205,100,0,0,0,0,1,0,0");
  ASSERT_TRUE(kvrtest::waitUntil([&] { return in() == base + 5; }, 30s)) << in() - base;
}

}  // namespace
