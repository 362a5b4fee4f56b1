/*
 * Runs clearWithSnapshot and undoClearing on a real App in a temporary folder and reads the files
 * they leave behind. The fixture loads a 443-game evening into slot 0 and puts a user's save,
 * "morning", beside it; the tests then clear, read the snapshot back and compare it with the
 * record taken before. Titles carry the time, so the save folder's clock is tied to now_, which a
 * test may move. The helpers take the save lock or the application lock for their own span and
 * release it on return, because the two functions under test take both themselves.
 */
#include "app/clearing_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/machine_save_file.h"
#include "app/tally_summary.h"
#include "base/timetext.h"
#include "files/tallies.h"
#include "files/tally_index.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// 2026-10-18 in any time zone: titles are compared with the folder's own local-time text.
constexpr int64_t kFixedDay = 1'792'300'000'000;

// An evening of 443 games: three bonuses in the history, their points on the graph.
constexpr const char* kEvening = R"({"settings":{"name":"夕方の島"},"state":{"in":1500,"out":1720,
  "games":443,"bigCount":2,"regCount":1,
  "history":[{"no":1,"type":"BIG","g":120,"gain":312,"totalG":120},
             {"no":2,"type":"REG","g":80,"gain":104,"totalG":200},
             {"no":3,"type":"BIG","g":200,"gain":300,"totalG":400}],
  "points":[{"g":0,"d":0,"k":0,"p":-1},{"g":120,"d":-300,"k":1,"p":0},{"g":200,"d":-60,"k":2,"p":1},
            {"g":400,"d":-250,"k":1,"p":2},{"g":443,"d":220,"k":0,"p":-1}]}})";

// Its 50 games tell this save apart from a snapshot of the evening, which has 443, when a test
// checks that a user's file was not overwritten.
constexpr const char* kMorning = R"({"state":{"in":300,"out":100,"games":50}})";

// What a clearing action must keep: the counts, the history and the graph.
nlohmann::ordered_json recordOf(const State& st) {
  // Gathered into one JSON value so that a single == also compares the nested history and graph
  // points.
  return nlohmann::ordered_json{{"games", st.Games},   {"in", st.In},         {"out", st.Out},
                                {"big", st.BigCount},  {"reg", st.RegCount},  {"history", st.History},
                                {"points", st.Points}};
}

class ClearingSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "kvr-snap-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so it needs the writable buffer of t rather than a
    // literal.
    dir_ = ::mkdtemp(t.data());
    a_ = NewApp(dir_);
    {
      MutexLock save(a_->saveMu);
      // The clock reads now_ at each call, so a test that changes now_ changes the time in the
      // next title.
      a_->saves.setClock([this] { return now_; });
    }
    put("morning", kMorning);
    AppLock lk(a_->mu);
    a_->slot(0).load(decodeMachineFile(kEvening).value);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void put(const std::string& title, const std::string& text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before anything reads it. It creates no folders, so the saves folder has to
    // exist already.
    std::ofstream(tallies::savePath(saves(), title)) << text;
  }
  std::string saves() const { return dir_ + "/saves"; }
  nlohmann::ordered_json record() {
    AppLock lk(a_->mu);
    return recordOf(a_->slot(0).St);
  }
  std::vector<tallies::ListedSave> list() {
    MutexLock save(a_->saveMu);
    return a_->saves.listTallies(tallies::defaultIndexIo(summarizeTallyText));
  }
  // The result points into l and is valid while that vector lives; nullptr when no save has the
  // name. Calling it on a temporary list() is fine within one expression.
  const tallies::ListedSave* listed(const std::vector<tallies::ListedSave>& l, const std::string& name) {
    for (const auto& s : l) {
      if (s.File.Name == name) return &s;
    }
    return nullptr;
  }
  Result<std::string> clear(const std::string& how) {
    // "load" replaces the record with the morning save (300 in, 100 out, 50 games); other values
    // of how are passed on as the machine command's name. The lambda runs under the application
    // lock, so it must not call record().
    return clearWithSnapshot(*a_, 0, [&](Slot& s) REQUIRES(appLock) {
      if (how == "load") {
        s.load(readMachineFile(tallies::savePath(saves(), "morning")).value);
      } else {
        s.runCommand(MachineCmd{how, true});
      }
    });
  }

  std::string dir_;
  std::shared_ptr<App> a_;
  int64_t now_ = kFixedDay;  // read by the save folder's clock, under the save lock
};

TEST_F(ClearingSnapshot, EachClearingActionKeepsTheRecordAndUndoBringsItBackOnce) {
  // The rounds share one machine. Each ends with the undo having restored the evening, so the next
  // starts from the same 443 games and the fixed numbers below hold in all three.
  for (const char* how : {"reset", "resetKeepCycle", "load"}) {
    SCOPED_TRACE(how);
    const auto before = record();
    auto snap = clear(how);
    ASSERT_TRUE(snap.ok()) << snap.err;
    ASSERT_NE(record(), before) << "the action ran";

    // The snapshot is a saved tally like any other, holding the record as it was.
    auto f = readMachineFile(tallies::savePath(saves(), snap.value));
    ASSERT_TRUE(f.ok()) << f.err;
    EXPECT_EQ(recordOf(f.value.St), before);
    auto l = list();
    const auto* s = listed(l, snap.value);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Entry.Auto);
    EXPECT_EQ(s->Entry.Sum.Games, 443);
    EXPECT_EQ(s->Entry.Sum.BigCount, 2);
    EXPECT_EQ(s->Entry.Sum.RegCount, 1);
    // 1720 out less 1500 in, which is also where the graph's last point stands.
    EXPECT_EQ(s->Entry.Sum.Diff, 220);
    EXPECT_EQ(s->Entry.Sum.MachineName, "夕方の島");
    EXPECT_FALSE(listed(l, "morning")->Entry.Auto);

    // The record the action left, kept to compare with the second snapshot, which undoClearing
    // writes before it loads the first one back.
    const auto cleared = record();
    auto u = undoClearing(*a_, 0);
    ASSERT_TRUE(u.ok()) << u.err;
    EXPECT_EQ(u.value.undone, snap.value);
    EXPECT_EQ(record(), before);
    // What the undo replaced is kept too.
    auto kept = readMachineFile(tallies::savePath(saves(), u.value.snapshot));
    ASSERT_TRUE(kept.ok()) << kept.err;
    EXPECT_EQ(recordOf(kept.value.St), cleared);
    EXPECT_TRUE(listed(list(), u.value.snapshot)->Entry.Auto);

    // The first undo emptied the slot's undo title under the same lock as its load, so this call
    // returns before it reads or writes a file.
    auto again = undoClearing(*a_, 0);
    EXPECT_EQ(again.err, kNothingToUndo);
    EXPECT_EQ(record(), before);
  }
}

TEST_F(ClearingSnapshot, NothingToUndoBeforeAnyClearingActionAndOnAnotherMachine) {
  // SetUp loaded the slot directly, not through clearWithSnapshot, so no undo title was set.
  EXPECT_EQ(undoClearing(*a_, 0).err, kNothingToUndo);
  ASSERT_TRUE(clear("reset").ok());
  // The undo title belongs to the slot: clearing machine 0 gives machine 1 nothing to undo, and
  // the refused call leaves machine 0's undo in place.
  EXPECT_EQ(undoClearing(*a_, 1).err, kNothingToUndo);
  EXPECT_TRUE(undoClearing(*a_, 0).ok());
}

TEST_F(ClearingSnapshot, TitlesNameTheMachineAndTheTimeAndNeverTakeAFilesName) {
  // Slot 0 appears as machine 1 in the title, and the time goes down to the second.
  const std::string base = "自動_1台目_" + localTimeText(kFixedDay, TimeFmt::StampSec);
  // A user's save named like a snapshot, and a folder of that name too.
  put(base, kMorning);
  fs::create_directory(tallies::savePath(saves(), base + "-2"));
  auto snap = clear("reset");
  ASSERT_TRUE(snap.ok()) << snap.err;
  // The plain title is taken by a file and "-2" by a folder; both count as taken, so the snapshot
  // gets "-3".
  EXPECT_EQ(snap.value, base + "-3");
  EXPECT_EQ(readMachineFile(tallies::savePath(saves(), base)).value.St.Games, 50);
  EXPECT_FALSE(listed(list(), base)->Entry.Auto);
}

TEST_F(ClearingSnapshot, AFailedSnapshotRefusesTheActionAndKeepsTheCounts) {
  // With a plain file in place of the folder, paths below it cannot be opened even by root, whom
  // permission bits would not stop.
  fs::remove_all(saves());
  std::ofstream(saves()) << "not a folder";  // every write below it fails
  const auto before = record();
  auto snap = clear("reset");
  EXPECT_FALSE(snap.ok());
  EXPECT_NE(snap.err.find(saves()), std::string::npos) << "the writer's error: " << snap.err;
  EXPECT_EQ(record(), before);
  // The undo title is set inside the action, which did not run, so a refused clearing offers no
  // undo.
  EXPECT_EQ(undoClearing(*a_, 0).err, kNothingToUndo);
}

TEST_F(ClearingSnapshot, SixtyClearingActionsKeepTheNewestFiftyAndEveryUsersSave) {
  const std::string base = "自動_1台目_" + localTimeText(kFixedDay, TimeFmt::StampSec);
  put(base, kMorning);         // a user's save named like the first snapshot
  put("自動_2台目_x", kMorning);  // and one like another machine's
  // Another machine's snapshot is neither counted against machine 1 nor pruned by it.
  auto other = clearWithSnapshot(*a_, 1, [](Slot& s) REQUIRES(appLock) { s.Reset(); });
  ASSERT_TRUE(other.ok()) << other.err;
  std::vector<std::string> titles;
  for (int k = 0; k < 60; k++) {
    // Steps of 1000 ms move the title on by one second. From the second round on the record is
    // already cleared, but a snapshot is still written each time.
    now_ = kFixedDay + k * 1000;  // a title of its own each (a pruned title may come back)
    auto snap = clear("reset");
    ASSERT_TRUE(snap.ok()) << snap.err;
    titles.push_back(snap.value);
  }

  auto l = list();
  size_t autos = 0;
  for (const auto& s : l) autos += s.Entry.Auto;
  // Machine 1's kept snapshots plus the one of machine 2.
  EXPECT_EQ(autos, tallies::kKeepAutoSnapshots + 1);
  for (size_t k = 0; k < titles.size(); k++) {
    // Of 60 snapshots the ten oldest (k = 0...9) must be gone, from the list here and from the
    // disk in the next check.
    EXPECT_EQ(listed(l, titles[k]) != nullptr, k >= 10) << titles[k];
    EXPECT_EQ(fs::exists(tallies::savePath(saves(), titles[k])), k >= 10) << titles[k];
  }
  // Two of these are named like snapshots, yet must be neither marked automatic nor pruned: the
  // name alone does not make a save a snapshot.
  for (const std::string& user : {base, std::string("自動_2台目_x"), std::string("morning")}) {
    ASSERT_NE(listed(l, user), nullptr) << user;
    EXPECT_FALSE(listed(l, user)->Entry.Auto) << user;
    EXPECT_EQ(readMachineFile(tallies::savePath(saves(), user)).value.St.Games, 50) << user;
  }
  EXPECT_NE(listed(l, other.value), nullptr);
}

}  // namespace
}  // namespace kvr
