/*
 * Exercises the session archive against real files in a temporary folder named after the process
 * id, so parallel runs don't collide. One test follows rows through saving, reopening, querying
 * and deleting; the other provokes faults and compares the exact text shown to the user. Separate
 * SQLite connections are used to look at or alter the file behind the class's back.
 */
#include "files/history_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Asks through a connection of its own, so the answer shows what is stored in the file rather than
// a setting of HistoryDb's connection.
std::string pragma(const std::string& path, const char* q) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, q, -1, &s, nullptr);
  std::string v = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
  sqlite3_finalize(s);
  sqlite3_close(db);
  return v;
}

// Derives the other figures from games so that the checks can be worked out by hand: 400 games
// give big 2 and c[3] 40.
SessionRow row(int64_t id, int machine, const char* date, const char* model, int64_t games) {
  SessionRow r;
  r.id = id;
  r.machine = machine;
  r.date = date;
  r.started = id / 10;
  r.model = model;
  r.games = games;
  r.big = games / 200;
  r.c[3] = games / 10;
  return r;
}

TEST(HistoryDb, IsMadeOnceInWalAtTheCurrentSchemaAndKeepsRecordsAcrossSummaries) {
  const fs::path dir = fs::temp_directory_path() / ("kvr-hdb-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / kHistoryFile).string();
  {
    auto o = HistoryDb::open(path);
    ASSERT_EQ(o.kind, DbOpen::Ok) << o.err;
    EXPECT_TRUE(o.created);
    ASSERT_EQ(o.db->upsertSummary(row(10, 1, "2026-10-01", "A", 1000)), "");
    ASSERT_EQ(o.db->setRecord(10, "{\"state\":{}}"), "");
    // Same id with more games: the figures must be replaced while the record set just before
    // survives.
    ASSERT_EQ(o.db->upsertSummary(row(10, 1, "2026-10-01", "A", 1200)), "");  // the autosave's next
    ASSERT_EQ(o.db->upsertSummary(row(21, 2, "2026-10-02", "B", 400)), "");
    ASSERT_EQ(o.db->upsertSummary(row(31, 1, "2026-11-01", "A", 800)), "");
  }
  EXPECT_EQ(pragma(path, "PRAGMA user_version"), std::to_string(kHistorySchema));
  EXPECT_EQ(pragma(path, "PRAGMA journal_mode"), "wal");
  auto o = HistoryDb::open(path);
  ASSERT_EQ(o.kind, DbOpen::Ok);
  EXPECT_FALSE(o.created);
  EXPECT_EQ(o.db->record(10).value, "{\"state\":{}}") << "a summary never clears the record";
  EXPECT_EQ(o.db->row(10).value->games, 1200);

  // Ids 10 and 21 fall in October and 31 doesn't; sorted by date, id 21 is second, with c[3] = 400
  // / 10.
  auto october = o.db->range("2026-10-01", "2026-10-31", 0).value;
  ASSERT_EQ(october.size(), 2u);
  EXPECT_EQ(october[1].c[3], 40);
  EXPECT_EQ(o.db->range("2026-10-01", "2026-10-31", 2).value.size(), 1u);

  auto models = o.db->models().value;
  ASSERT_EQ(models.size(), 2u);
  // A leads with 1200 + 800 games against B's 400; its big is 6 + 4.
  EXPECT_EQ(models[0].model, "A");
  EXPECT_EQ(models[0].sessions, 2);
  EXPECT_EQ(models[0].games, 2000);
  EXPECT_EQ(models[0].big, 10);

  EXPECT_TRUE(o.db->remove(21).value);
  // The second removal finds nothing, which is false without being an error.
  EXPECT_FALSE(o.db->remove(21).value);
  EXPECT_FALSE(o.db->row(21).value.has_value());
  // Closes the database before its folder is deleted.
  o.db.reset();
  fs::remove_all(dir);
}

// The archive's faults reach the history page's notices: each is said in Japanese.
TEST(HistoryDb, FaultsAreSaidInJapanese) {
  const fs::path dir = fs::temp_directory_path() / ("kvr-hdb-faults-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / kHistoryFile).string();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    // Long enough to be read as a database header, but without SQLite's signature.
    const std::string junk(4096, 'x');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  auto junk = HistoryDb::open(path);
  EXPECT_EQ(junk.kind, DbOpen::Broken);
  EXPECT_EQ(junk.err, "履歴データベースを読み書きできません（データベースのファイルではありません）");
  fs::remove(path);
  {
    auto o = HistoryDb::open(path);
    ASSERT_EQ(o.kind, DbOpen::Ok) << o.err;
    ASSERT_EQ(o.db->upsertSummary(row(10, 1, "2026-10-01", "A", 1000)), "");
    // The file is already larger than one page, so the limit settles at its present size and the
    // 64 KB record below finds no room.
    ASSERT_EQ(o.db->setPageLimit(1), "");
    EXPECT_EQ(o.db->setRecord(10, std::string(64 * 1024, 'r')),
              "履歴データベースを読み書きできません（ディスクの空きがありません）");
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Any number above kHistorySchema would do; 9 reappears at the end of the expected message.
    sqlite3_exec(db, "PRAGMA user_version=9", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  auto newer = HistoryDb::open(path);
  EXPECT_EQ(newer.kind, DbOpen::Broken);
  EXPECT_EQ(newer.err, "履歴データベースがこのプログラムより新しい形式です: 版 9");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kvr
