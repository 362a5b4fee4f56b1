// Clearing actions through the real core: a reset or a load first keeps the machine's record as
// an automatic snapshot (listed with its summary), /api/undo brings it back once, and a snapshot
// that cannot be written refuses the reset. The machine is fed only by its file: no demo counts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "support/core.h"

namespace {

using kvrtest::Core;

// An evening of 443 games with three bonuses and their graph points; extra points at its end make
// the file larger.
std::string evening(size_t extraPoints = 0) {
  std::string history = R"([{"no":1,"type":"BIG","g":120,"gain":312,"totalG":120},
    {"no":2,"type":"REG","g":80,"gain":104,"totalG":200},{"no":3,"type":"BIG","g":200,"gain":300,"totalG":400}])";
  std::string points = R"([{"g":0,"d":0,"k":0,"p":-1},{"g":120,"d":-300,"k":1,"p":0},
    {"g":200,"d":-60,"k":2,"p":1},{"g":400,"d":-250,"k":1,"p":2},{"g":443,"d":220,"k":0,"p":-1})";
  for (size_t k = 0; k < extraPoints; k++) points += R"(,{"g":443,"d":220,"k":0,"p":-1})";
  points += "]";
  return R"({"settings":{"name":"夕方の島"},"state":{"in":1500,"out":1720,"games":443,"bigCount":2,"regCount":1,"history":)" + history +
         R"(,"points":)" + points + "}}";
}

// The part of a machine file a clearing action must keep.
nlohmann::json record(const nlohmann::json& file) {
  const auto& st = file["state"];
  return {{"games", st.value("games", 0)}, {"history", st["history"]}, {"points", st["points"]}};
}

class ClearingActions : public ::testing::Test {
 protected:
  nlohmann::json stats() { return core.get("/api/state?m=1").json()["stats"]; }
  nlohmann::json savedFile(const std::string& title) {
    return nlohmann::json::parse(core.file("saves/" + title + ".json"), nullptr, false);
  }
  nlohmann::json listed(const std::string& title) {
    for (const auto& f : core.get("/api/files").json()) {
      if (f["name"] == title) return f;
    }
    return nullptr;
  }
  // The record of machine 1 as the core would save it now.
  nlohmann::json recordNow() {
    EXPECT_EQ(core.post("/api/save?m=1&name=probe").status, 200);
    return record(savedFile("probe"));
  }
  Core core;
};

TEST_F(ClearingActions, ResetAndLoadKeepASnapshotAndUndoBringsItBackOnce) {
  core.writeFile("autosave/machine1.json", evening());
  core.writeFile("saves/morning.json", R"({"state":{"games":50,"in":300,"out":100}})");
  ASSERT_TRUE(core.start()) << core.err();
  const auto before = recordNow();
  ASSERT_EQ(before["games"], 443) << core.err();

  struct Case {
    const char* what;
    const char* path;
    const char* body;
    const char* answerKey;  // the action's usual answer key
  };
  for (const Case c : {Case{"reset", "/api/cmd", R"({"m":1,"cmd":"reset","clearRec":true})", "ok"},
                       Case{"resetKeepCycle", "/api/cmd", R"({"m":1,"cmd":"resetKeepCycle"})", "ok"},
                       Case{"load", "/api/load?m=1&name=morning", "{}", "loaded"}}) {
    SCOPED_TRACE(c.what);
    auto r = core.post(c.path, c.body);
    ASSERT_EQ(r.status, 200) << r.body;
    auto answer = r.json();
    EXPECT_TRUE(answer.contains(c.answerKey)) << r.body;
    const std::string snap = answer.value("snapshot", "");
    ASSERT_TRUE(snap.starts_with("自動_1台目_")) << r.body;
    EXPECT_NE(stats()["games"], 443);

    EXPECT_EQ(record(savedFile(snap)), before);
    auto entry = listed(snap);
    ASSERT_TRUE(entry.is_object()) << snap;
    EXPECT_EQ(entry["auto"], true);
    EXPECT_EQ(entry["games"], 443);
    EXPECT_EQ(entry["bigCount"], 2);
    EXPECT_EQ(entry["regCount"], 1);
    EXPECT_EQ(entry["diff"], 220);
    EXPECT_EQ(entry["machineName"], "夕方の島");
    EXPECT_EQ(listed("morning")["auto"], false);

    auto u = core.post("/api/undo?m=1");
    ASSERT_EQ(u.status, 200) << u.body;
    EXPECT_EQ(u.json()["undone"], snap);
    const std::string kept = u.json().value("snapshot", "");
    EXPECT_EQ(listed(kept)["auto"], true) << u.body;
    EXPECT_EQ(recordNow(), before);
    EXPECT_EQ(stats()["games"], 443);

    auto again = core.post("/api/undo?m=1");
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.json()["error"], "元に戻せる操作がありません");
    EXPECT_EQ(recordNow(), before);
  }
  EXPECT_EQ(core.get("/api/undo?m=1").status, 405);
  EXPECT_EQ(core.stop(SIGINT), 0);
}

// With the disk full (a file-size limit the tally passes) the reset is refused and nothing is lost.
TEST_F(ClearingActions, AResetWhoseSnapshotCannotBeWrittenIsRefused) {
  core.writeFile("autosave/machine1.json", evening(8000));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);  // the core inherits it
  bool started = core.start();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  ASSERT_TRUE(started) << core.err();

  auto r = core.post("/api/cmd", R"({"m":1,"cmd":"reset","clearRec":true})");
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_NE(r.json().value("error", ""), "") << r.body;
  // Said as the user reads it, with the file it could not write.
  const std::string said = "ファイルを書き込めません（ファイルが大きすぎます）: " + core.dir() + "/saves/自動_1台目_";
  EXPECT_EQ(r.json().value("error", "").rfind(said, 0), 0u) << r.body;
  EXPECT_EQ(stats()["games"], 443);
  EXPECT_EQ(stats()["bigCount"], 2);
  EXPECT_EQ(core.post("/api/undo?m=1").status, 400);
  for (const auto& f : core.get("/api/files").json()) ADD_FAILURE() << "left behind: " << f.dump();
  EXPECT_TRUE(core.running());
  EXPECT_EQ(core.stop(SIGINT), 0);
}

}  // namespace
