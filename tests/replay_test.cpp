// kvr-replay end to end: the real program on a recorded stretch of device lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/atomicfile.h"
#include "support/process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs build/bin/kvr-replay with args, stdin from inFile (or /dev/null), capturing both outputs.
Outcome replay(const std::vector<std::string>& args, const std::string& inFile = "/dev/null") {
  std::vector<std::string> argv = {std::string(KVR_BIN_DIR) + "/kvr-replay"};
  argv.insert(argv.end(), args.begin(), args.end());
  kvrtest::SpawnOptions o;
  o.in = inFile;
  auto r = kvrtest::run(argv, o);
  return Outcome{r.status, r.out, r.err};
}

std::string fixture(const std::string& name) {
  return std::string(KVR_SOURCE_DIR) + "/tests/fixtures/replay/" + name;
}

// The fixture: two 8-medal games (the class-8 countdown of 2 runs out), two losing games, a BIG
// of 8 games (24 in, 120 out), three games, gain mode switched to "out", a REG of 2 games (6 in,
// 28 out) whose signal drops just before the recording ends; three malformed entries.
TEST(Replay, RecountsARecordedStretch) {
  Outcome r = replay({"--settings", fixture("settings.json"), fixture("day.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(r.out.back(), '\n');

  const auto& st = j["stats"];
  EXPECT_EQ(st["name"], "テスト台");
  EXPECT_EQ(st["games"], 7);
  EXPECT_EQ(st["bigCount"], 1);
  EXPECT_EQ(st["regCount"], 1);
  EXPECT_EQ(st["in"], 51);
  EXPECT_EQ(st["out"], 164);
  EXPECT_EQ(st["payouts"][0], 5);
  EXPECT_EQ(st["payouts"][8], 2);
  EXPECT_EQ(st["countdownLeft"][8], 2);  // ran out, reloaded, then reset by !countdownReset
  EXPECT_EQ(st["phase"], "normal");      // the REG ended by its tail during the settle ticks
  EXPECT_EQ(st["chain"], 2);
  // The chain began at the BIG's start (difference +4) and stands at +113 after the REG.
  EXPECT_EQ(st["renDiff"], 109);
  EXPECT_EQ(st["renDiffMax"], 109);

  const auto& h = j["state"]["history"];
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0]["type"], "BIG");
  EXPECT_EQ(h[0]["gain"], 96);
  EXPECT_EQ(h[0]["g"], 4);
  EXPECT_EQ(h[0]["bonusG"], 8);
  EXPECT_EQ(h[0]["start"], 1767225604400);
  EXPECT_EQ(h[0]["end"], 1767225611700);  // ended by the next inserted medal
  EXPECT_EQ(h[1]["type"], "REG");
  EXPECT_EQ(h[1]["gain"], 28);  // counted as paid out: the !settings entry took effect
  EXPECT_EQ(h[1]["ren"], 2);
  EXPECT_EQ(h[1]["start"], 1767225617110);  // the time of its edge
  // Signal off at ...618610; the first 250 ms tick (counted from ...600000) more than 2500 ms
  // later is ...621250.
  EXPECT_EQ(h[1]["end"], 1767225621250);

  EXPECT_EQ(j["settings"]["inPerGame"], 3);  // the broken !settings entry changed nothing
  EXPECT_EQ(j["settings"]["gainMode"], "out");

  std::vector<std::string> texts;
  for (const auto& e : j["events"]) texts.push_back(e["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"8枚払出 カウントダウン終了", "BIG BONUS",
                                             "BIG 終了 獲得96枚", "REG BONUS", "REG 終了 獲得28枚"}));
  EXPECT_EQ(j["events"][0]["p"], 8);
  EXPECT_FALSE(j["events"][1].contains("p"));

  EXPECT_NE(r.err.find("line 31: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 34: settings: inPerGame"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 37: "), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
}

TEST(Replay, SettleSpanAndStandardInput) {
  // Without settle ticks the REG's tail has not run out: it is still the current bonus.
  Outcome r = replay({"--settings", fixture("settings.json"), "--settle", "0"}, fixture("day.txt"));
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["stats"]["phase"], "reg");
  EXPECT_EQ(j["stats"]["bonusGain"], 28);
  EXPECT_EQ(j["state"]["history"].size(), 1u);
  EXPECT_EQ(j["events"].size(), 4u);
}

TEST(Replay, CommandLineAndUnreadableInput) {
  Outcome help = replay({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: kvr-replay"), std::string::npos);

  Outcome missing = replay({"/nonexistent/day.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("/nonexistent/day.txt"), std::string::npos);

  Outcome badSettings = replay({"--settings", fixture("day.txt"), fixture("day.txt")});
  EXPECT_EQ(badSettings.status, 1);
  EXPECT_EQ(badSettings.out, "");

  EXPECT_EQ(replay({"--settle", "soon"}).status, 2);
  EXPECT_EQ(replay({"--bogus"}).status, 2);

  // Empty input: a fresh machine with the default settings.
  Outcome empty = replay({});
  ASSERT_EQ(empty.status, 0) << empty.err;
  auto j = nlohmann::json::parse(empty.out);
  EXPECT_EQ(j["stats"]["games"], 0);
  EXPECT_EQ(j["events"], nlohmann::json::array());
  EXPECT_EQ(j["settings"]["ctName"], "AT");
}

}  // namespace
