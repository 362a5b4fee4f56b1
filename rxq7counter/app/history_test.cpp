/*
 * Runs the session archive against real folders and SQLite files, from board lines through
 * autosave to the rows read back. The Archive fixture drives machine 1 with a clock of its own,
 * and each test calls start() first or after laying out the files that start should find. The
 * tests follow a session through reset, load and restart, the import of saved tallies, broken
 * databases at start and write faults while running. Application state is read under the app lock
 * and the database under the archive's mutex, one after the other and never nested.
 */
#include "app/history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/app.h"
#include "app/machine_save_file.h"
#include "app/tally_summary.h"
#include "files/session_row.h"
#include "files/tallies.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// This is 05:06:40 UTC, so the local date is 18 October in zones from UTC-5 to UTC+14, as the date
// check below needs.
constexpr int64_t kT0 = 1'792'300'000'000;  // 2026-10-18

// One temporary folder per test, with the app on it. now_ and seq_ live in the fixture, not in the
// app, so time and line numbers go on rising when a test ends the app and calls start() again.
class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "kvr-history-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  void start() {
    a_ = NewApp(dir_);
    AppLock lk(a_->mu);
    // The clock is set before the slot gets its first line, so session ids and dates follow now_
    // from the beginning.
    a_->slot(0).setClock([this] { return now_; });
    a_->slot(0).Start();
    a_->slot(0).HandleLine("$CNT,1,0,0,0,0,0,0");  // the baseline
  }
  // Medals into and out of machine 1 since its baseline (the board's counters).
  void feed(uint32_t in, uint32_t out) {
    AppLock lk(a_->mu);
    // Each line comes one second later, so sessions opened by different lines get different start
    // times and ids. The counters given are totals, not steps: feed(30, 10) and then feed(60, 25)
    // leaves 60 in and 25 out.
    now_ += 1000;
    a_->slot(0).HandleLine("$CNT," + std::to_string(++seq_) + "," + std::to_string(in) + "," +
                           std::to_string(out) + ",0,0,0,0");
  }
  void save() { ASSERT_EQ(autosave(*a_), ""); }
  std::vector<SessionRow> rows() {
    MutexLock lk(a_->history.mu);
    // The range takes in every date the tests use, the filler row of 2000-01-01 in the full-disk
    // case included.
    auto r = a_->history.database()->range("2000-01-01", "2999-12-31", 0);
    EXPECT_TRUE(r.ok()) << r.err;
    return r.value;
  }
  std::string recordOf(int64_t id) {
    MutexLock lk(a_->history.mu);
    return a_->history.database()->record(id).value;
  }
  int64_t session() {
    AppLock lk(a_->mu);
    return a_->slot(0).session();
  }
  // Call it before start() for a tally that should be imported, since the import runs only when
  // the archive is made.
  void put(const std::string& title, const std::string& text) {
    fs::create_directories(dir_ + "/saves");
    std::ofstream(tallies::savePath(dir_ + "/saves", title)) << text;
  }

  std::string dir_;
  std::shared_ptr<App> a_;
  int64_t now_ = kT0;
  int64_t seq_ = 1;
};

TEST_F(Archive, ASessionsRowFollowsTheMachineThroughCountingResetAndLoad) {
  start();
  EXPECT_EQ(session(), 0) << "a baseline alone is no count";
  feed(30, 10);
  const int64_t first = session();
  ASSERT_GT(first, 0);
  // The session opens at this first count, not at the baseline: the start is kT0 + 1000, which
  // with machine 1 makes the id 17923000010001.
  EXPECT_EQ(sessionStartOf(first), now_);
  save();
  feed(60, 25);
  save();
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].id, first);
  EXPECT_EQ(r[0].machine, 1);
  EXPECT_EQ(r[0].date, "2026-10-18");
  EXPECT_EQ(r[0].medalsIn, 60);
  // Out less in: 25 - 60 = -35.
  EXPECT_EQ(r[0].diff, -35);
  EXPECT_EQ(r[0].ended, 0);

  {
    AppLock lk(a_->mu);
    a_->slot(0).runCommand(MachineCmd{"reset"});
  }
  save();
  r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_GT(r[0].ended, 0) << "the reset ended it";
  auto ended = decodeMachineFile(recordOf(first));
  ASSERT_TRUE(ended.ok()) << ended.err;
  EXPECT_EQ(ended.value.St.In, 60) << "its record is the machine as the reset found it";
  EXPECT_EQ(ended.value.St.Session, first);

  feed(90, 30);  // the board goes on from its counters: 30 in, 5 out since the reset
  const int64_t second = session();
  ASSERT_GT(second, first);
  save();
  ASSERT_EQ(rows().size(), 2u);

  // Loading the first back (as the undo of the reset does) ends the second and reopens the first.
  {
    AppLock lk(a_->mu);
    a_->slot(0).load(std::move(ended.value));
  }
  EXPECT_EQ(session(), first);
  feed(100, 30);
  save();
  r = rows();
  ASSERT_EQ(r.size(), 2u) << "no session is counted twice";
  EXPECT_EQ(r[0].id, first);
  EXPECT_EQ(r[0].ended, 0) << "reopened";
  // The loaded record brings 60, and the board went from 90 to 100 since its last line: 60 + 10 =
  // 70.
  EXPECT_EQ(r[0].medalsIn, 70);
  EXPECT_EQ(r[1].id, second);
  EXPECT_GT(r[1].ended, 0);
  EXPECT_EQ(r[1].medalsIn, 30);
}

TEST_F(Archive, AQuitLeavesTheSessionOpenAndTheNextStartGoesOnWithIt) {
  start();
  feed(30, 10);
  const int64_t id = session();
  shutdown(*a_);
  EXPECT_FALSE(recordOf(id).empty()) << "the shutdown writes the whole record";
  // The old app has to go before start() makes the next one; assigning to a_ alone would have both
  // on the folder for a while.
  a_.reset();
  start();
  EXPECT_EQ(session(), id);
  feed(45, 10);  // a new baseline after the start: 45 more
  save();
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].ended, 0);
  EXPECT_EQ(r[0].medalsIn, 75);
}

// Its state has no session, so the import makes the id from the saved time. The difference is 1720
// - 1500 = 220, and the third payout becomes c[2].
constexpr const char* kSaved = R"({"app":"RXQ7Counter","saved":"2026-09-03 21:15:00",
  "settings":{"name":"夕方","machineName":"ジャグラー","makerName":"北電子"},
  "state":{"in":1500,"out":1720,"games":443,"bigCount":2,"regCount":1,"payouts":[1,2,3]}})";

TEST_F(Archive, SavedTalliesAreImportedOnceAndAutomaticSnapshotsNever) {
  put("夕方", kSaved);
  {
    SaveFolder f(dir_);
    auto sum = summarizeTallyText(kSaved).value;
    // The snapshot lies in the folder together with the user's tally when the archive is made, so
    // the single row below shows that it was passed over.
    ASSERT_EQ(f.writeSnapshot(f.snapshotTitle(1), 1, kSaved, sum), "");
  }
  start();
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].date, "2026-09-03") << "dated by its saved time";
  EXPECT_EQ(r[0].games, 443);
  EXPECT_EQ(r[0].diff, 220);
  EXPECT_EQ(r[0].model, "ジャグラー");
  EXPECT_EQ(r[0].c[2], 3);
  // The row has an id of its own, but the stored record is the text as read, without a session
  // added.
  EXPECT_EQ(recordOf(r[0].id), kSaved) << "the file's own text";
  std::ifstream in(tallies::savePath(dir_ + "/saves", "夕方"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kSaved) << "never changed";

  a_.reset();
  // A second tally now waits in the folder, but the database already exists, so this start imports
  // nothing.
  put("朝", kSaved);
  start();
  EXPECT_EQ(rows().size(), 1u) << "only when the archive is made";
}

// Faults of the file at start: each is set aside and a new archive made.
struct BrokenCase {
  const char* what;
  std::function<void(const std::string& path)> make;
};

TEST_F(Archive, ABrokenDatabaseIsSetAsideAndANewOneMade) {
  const std::vector<BrokenCase> cases = {
      {"not a database", [](const std::string& p) { std::ofstream(p) << std::string(8192, 'x'); }},
      {"a newer schema",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version=99;", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"a damaged page",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(randomblob(20000));", nullptr,
                      nullptr, nullptr);
         sqlite3_close(db);
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         // With SQLite's default page size of 4096 this is 8 bytes into the second page. The 3000
         // bytes stay inside that page, so the file's header is whole and the file still looks
         // like a database.
         f.seekp(4096 + 8);
         f << std::string(3000, '\x7f');
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An emptied folder for each case; otherwise the file set aside in the round before would be
    // counted too.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string path = dir_ + "/" + kHistoryFile;
    c.make(path);
    start();
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
      // The extension must match in full, so a -wal or -shm file moved along with the database
      // does not add to the count.
      aside += e.path().filename().string().rfind("history.broken-", 0) == 0 &&
               e.path().extension() == ".sqlite3";
    }
    EXPECT_EQ(aside, 1);
    feed(30, 10);
    save();
    EXPECT_EQ(rows().size(), 1u) << "the new archive works";
    a_.reset();
  }
}

// Faults while running: the archive waits, counting and the machine file never do.
struct WriteFault {
  // on brings the fault about through the app or a second connection, and off must undo all of it,
  // since the same app then has to write what it kept.
  const char* what;
  std::function<void(App&, sqlite3*)> on, off;
};

TEST_F(Archive, AFullOrLockedDatabaseDelaysTheArchiveAndNothingElse) {
  const std::vector<WriteFault> faults = {
      {"full",
       [](App& a, sqlite3* other) {
         // A row that fills the table's page, then no page more: the next row has no room.
         sqlite3_exec(other, "INSERT INTO sessions(id,machine,date,started,name) "
                             "VALUES(1,1,'2000-01-01',0,hex(randomblob(1990)))", nullptr, nullptr, nullptr);
         MutexLock lk(a.history.mu);
         ASSERT_EQ(a.history.database()->setPageLimit(1), "");
       },
       [](App& a, sqlite3* other) {
         {
           MutexLock lk(a.history.mu);
           ASSERT_EQ(a.history.database()->setPageLimit(0), "");
         }
         // The filler row goes as well: its date is within what rows() reads, and the test expects
         // a single row.
         sqlite3_exec(other, "DELETE FROM sessions WHERE id=1", nullptr, nullptr, nullptr);
       }},
      {"locked",
       [](App&, sqlite3* other) { sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr); },
       [](App&, sqlite3* other) { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); }},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    start();
    sqlite3* other = nullptr;
    // The second connection is opened after start(), when the archive and its table are already
    // there.
    ASSERT_EQ(sqlite3_open((dir_ + "/" + kHistoryFile).c_str(), &other), SQLITE_OK);
    f.on(*a_, other);
    feed(30, 10);
    save();  // the machine's own save succeeds
    {
      MutexLock lk(a_->history.mu);
      EXPECT_FALSE(a_->history.lastErr.empty());
      // One session has changed, so one row waits; the next save puts a newer summary under the
      // same id instead of adding a second.
      EXPECT_EQ(a_->history.pendingRows.size(), 1u);
    }
    {
      AppLock lk(a_->mu);
      EXPECT_FALSE(a_->slot(0).unsaved()) << "the machine file was written";
    }
    feed(60, 10);
    {
      AppLock lk(a_->mu);
      EXPECT_EQ(a_->slot(0).St.In, 60) << "counting goes on";
    }
    f.off(*a_, other);
    sqlite3_close(other);
    save();
    auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].medalsIn, 60) << "written at the next autosave";
    a_.reset();
  }
}

}  // namespace
}  // namespace kvr
