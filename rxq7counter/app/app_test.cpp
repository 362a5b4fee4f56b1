/*
 * Exercises the application object against real files in a temporary folder, from loading at start
 * to saving, shutdown and the snapshots pages read. Most tests follow one path: files may be put
 * in place first, NewApp loads the folder, slots are changed under the application lock, and a
 * save is checked through the files or a second NewApp. The background task is not run here, so a
 * save happens only when a test asks for it. Tests that call autosave or shutdown release the lock
 * first, because both take it themselves.
 */
#include "app/app.h"
#include "app/link_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/atomicfile.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

class AppTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters inside t and creates that folder. dir_ lies two levels below
  // it and does not exist yet, so NewApp or put has to create it.
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "kvr-app-XXXXXX").string();
    root_ = ::mkdtemp(t.data());
    dir_ = root_ + "/data/nested";  // missing parents are created too
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates the parent folders itself, so a test can lay out a data folder before NewApp reads it.
  void put(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel) << text;
  }
  std::string root_, dir_;
};

TEST_F(AppTest, FreshFolder) {
  auto a = NewApp(dir_);
  for (const char* sub : {"", "/autosave", "/saves", "/layouts", "/images", "/export", "/BGM", "/SE"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + sub).c_str(), &st), 0) << sub;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << sub;
    EXPECT_EQ(st.st_mode & 0777, 0755u) << sub;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/config.json"));
  EXPECT_EQ(a->cfg.HTTPPort, 8765);
  EXPECT_EQ(a->cfg.MachineCount, 1);
  EXPECT_EQ(a->cfg.ConsoleLayout, "dodara風");
  for (int i = 0; i < kMachines; i++) {
    EXPECT_EQ(a->slot(i).number(), i + 1);
    EXPECT_EQ(a->slot(i).machine().ID, i + 1);
    // Every machine points at the one record book of the application, so a record set through one
    // is seen by all.
    EXPECT_EQ(a->slot(i).machine().Rec, &a->book.rec);
    EXPECT_FALSE(a->slot(i).unsaved());
    EXPECT_EQ(a->slot(i).conn().Status, "未接続");
  }
  // Nothing is written until something changes.
  EXPECT_EQ(autosave(*a), "");
  EXPECT_TRUE(fs::is_empty(dir_ + "/autosave"));
}

TEST_F(AppTest, MachinesComeBackFromTheirFilesAndLeftOverTempFilesAreIgnored) {
  put("autosave/machine1.json", R"({"state":{"running":true,"games":42}})");
  put("autosave/machine1.json.tmp", R"({"state":{"games":999})");
  // Unparsable text must not stop the start: machine 3 (index 2) comes up with zero games while
  // machine 1 still loads its 42.
  put("autosave/machine3.json", "{broken");
  put("records.json", R"({"renDiffMax":{"k":120}})");
  auto a = NewApp(dir_);
  EXPECT_TRUE(a->slot(0).St.Running);
  EXPECT_EQ(a->slot(0).St.Games, 42);
  EXPECT_FALSE(a->slot(0).unsaved());
  EXPECT_EQ(a->slot(2).St.Games, 0);
  EXPECT_EQ(a->book.rec.RenDiffMax.at("k"), 120);
  EXPECT_FALSE(a->book.rec.Dirty);
}

TEST_F(AppTest, AutosaveWritesDirtyMachinesAndRecords) {
  auto a = NewApp(dir_);
  {
    // The braces end the lock before autosave, which takes saveMu first and then this lock.
    std::lock_guard lk(a->mu);
    a->slot(1).Start();
    a->book.rec.RenDiffMax["x"] = 5;
    a->book.rec.Dirty = true;
    a->slot(1).HandleLine("$CNT,1,100,20,0,0,0,0");
  }
  ASSERT_TRUE(a->slot(1).unsaved());
  EXPECT_EQ(autosave(*a), "");
  EXPECT_FALSE(a->slot(1).unsaved());
  EXPECT_FALSE(a->book.rec.Dirty);
  EXPECT_TRUE(fs::exists(dir_ + "/autosave/machine2.json"));
  EXPECT_FALSE(fs::exists(dir_ + "/autosave/machine1.json"));
  // A second application over the same folder sees only what reached the disk, not the memory of
  // the first.
  auto b = NewApp(dir_);
  EXPECT_TRUE(b->slot(1).St.Running);
  EXPECT_EQ(b->book.rec.RenDiffMax.at("x"), 5);
}

TEST_F(AppTest, FailedWriteKeepsTheMachineDirty) {
  auto a = NewApp(dir_);
  // A folder under the machine file's name makes the write for machine 1 fail. autosave goes on
  // with the other jobs and returns the first error, so machine 4 is saved in the same call.
  fs::create_directories(dir_ + "/autosave/machine1.json");  // the file cannot be put in place
  {
    std::lock_guard lk(a->mu);
    a->slot(0).Start();
    a->slot(3).Start();
  }
  EXPECT_NE(autosave(*a), "");
  EXPECT_TRUE(a->slot(0).unsaved());
  EXPECT_FALSE(a->slot(3).unsaved());
  fs::remove(dir_ + "/autosave/machine1.json");
  EXPECT_EQ(autosave(*a), "");
  EXPECT_FALSE(a->slot(0).unsaved());
}

TEST_F(AppTest, ShutdownWritesAllFourMachinesOnce) {
  auto a = NewApp(dir_);
  // One machine is configured, yet four files are expected: shutdown marks every slot unsaved,
  // whatever the count says.
  ASSERT_EQ(a->cfg.MachineCount, 1);
  shutdown(*a);
  for (int n = 1; n <= 4; n++) {
    EXPECT_TRUE(fs::exists(dir_ + "/autosave/machine" + std::to_string(n) + ".json")) << n;
  }
  // The deleted file serves as a probe: a second run of the save would bring it back.
  fs::remove(dir_ + "/autosave/machine2.json");
  shutdown(*a);  // runs once
  EXPECT_FALSE(fs::exists(dir_ + "/autosave/machine2.json"));
}

TEST_F(AppTest, ConfigIsWrittenOwnerOnly) {
  auto a = NewApp(dir_);
  // A leftover with wider permissions must not pass its 0644 on to the finished file.
  put("config.json.tmp", "stale");
  ::chmod((dir_ + "/config.json.tmp").c_str(), 0644);
  std::lock_guard lk(a->mu);
  a->cfg.Rank.Token = "secret";
  ASSERT_EQ(saveConfig(*a), "");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(removeAtomicTemps(dir_), 0u);  // the writer left no temporary file
  fs::remove(dir_ + "/config.json");
  fs::create_directories(dir_ + "/config.json");  // cannot be replaced: the caller hears of it
  EXPECT_NE(saveConfig(*a), "");
}

TEST_F(AppTest, EventQueueKeepsTheLastFiftyWithRisingSequence) {
  auto a = NewApp(dir_);
  // Registered as a stream's wake-up queue: the 60 announcements below must leave a single token
  // in it.
  auto q = std::make_shared<wakeQ>();
  std::lock_guard lk(a->mu);
  a->feed.clients.insert(q);
  for (int k = 0; k < 60; k++) {
    std::vector<Event> evs{Event{"info", "e" + std::to_string(k), k % 2}};
    a->machineChanged(3, evs);
  }
  ASSERT_EQ(a->feed.evq.size(), 50u);
  // Sequence numbers start at 1, so of 60 events the first 10 are dropped and 11 to 60 stay. The
  // front one was made with k = 10, hence the text e10; its third value is 10 % 2 = 0 and does not
  // appear in the JSON.
  EXPECT_EQ(a->feed.evq.front().Seq, 11);
  EXPECT_EQ(a->feed.evq.back().Seq, 60);
  EXPECT_EQ(a->feed.evq.back().M, 3);
  EXPECT_TRUE(q->take());
  EXPECT_FALSE(q->take());  // room for one token only
  nlohmann::ordered_json j = a->feed.evq.front();
  EXPECT_EQ(j.dump(), R"({"m":3,"ev":{"kind":"info","text":"e10"},"seq":11})");
}

TEST_F(AppTest, InfoAndStatsSnapshots) {
  put("config.json", R"({"machineCount":2,"conns":[{"demo":true},{"port":"/dev/ttyX"}]})");
  auto a = NewApp(dir_);
  std::lock_guard lk(a->mu);
  nlohmann::json info = infoLocked(*a);
  EXPECT_EQ(info["version"], "2.0.51");
  EXPECT_EQ(info["appName"], "KORVAN LIVE COUNTER");
  EXPECT_EQ(info["machineCount"], 2);
  EXPECT_EQ(info["dataDir"], dir_);
  // The connection list covers all four slots even though machineCount is 2.
  ASSERT_EQ(info["conns"].size(), 4u);
  EXPECT_EQ(info["conns"][1]["cfg"]["port"], "/dev/ttyX");
  EXPECT_EQ(info["conns"][3]["m"], 4);
  EXPECT_EQ(info["conns"][3]["status"], "未接続");
  EXPECT_EQ(info.dump().find("token"), std::string::npos);
  Slot& s0 = a->slot(0);
  // The port text comes from the configuration, so it reads DEMO before the link is started, while
  // Connected is still false.
  EXPECT_EQ(statsLocked(*a, s0).Port, "DEMO");
  EXPECT_EQ(statsLocked(*a, a->slot(1)).Port, "/dev/ttyX");
  EXPECT_FALSE(statsLocked(*a, s0).Connected);
  connStart(*a, s0);
  EXPECT_EQ(s0.conn().Status, "デモ");
  EXPECT_TRUE(statsLocked(*a, s0).Connected);
  connStop(*a, s0);
  EXPECT_EQ(s0.conn().Status, "未接続");
  EXPECT_FALSE(s0.Raw.Have);
}

TEST_F(AppTest, MonitorKeepsTheLast200Lines) {
  auto a = NewApp(dir_);
  std::lock_guard lk(a->mu);
  for (int k = 0; k < 201; k++) pushMonitor(a->slot(0).conn(), "line" + std::to_string(k));
  const auto& mon = a->slot(0).conn().monitor;
  ASSERT_EQ(mon.size(), 200u);
  // Of 201 lines the oldest, line0, is gone. Each kept line has 13 characters in front of its
  // text, the length of a time such as 12:34:56.789 and a space.
  EXPECT_EQ(mon.front().substr(13), "line1");
  EXPECT_EQ(mon.back().substr(13), "line200");
  EXPECT_EQ(mon.back()[2], ':');
  EXPECT_EQ(mon.back()[8], '.');
}

}  // namespace
}  // namespace kvr

namespace kvr {
namespace {

TEST_F(AppTest, RecordsChangedBeforeAnAnnouncementStayUnsavedThroughAConcurrentSave) {
  auto a = NewApp(dir_);
  std::lock_guard lk(a->mu);
  const int64_t rv = a->book.ver;
  a->book.rec.Dirty = true;  // a record cleared by a command before the announcement
  a->slot(0).changedLocked();
  // autosave clears Dirty only if the book's version still equals the one it copied. The
  // announcement has to raise the version, or a save that copied the records before the change
  // would mark them as written when it finishes.
  EXPECT_GT(a->book.ver, rv);
  EXPECT_TRUE(a->book.rec.Dirty);
  EXPECT_EQ(a->slot(0).ver(), 1);
}

}  // namespace
}  // namespace kvr
