// The session archive: history.sqlite3 in the data folder, one row per machine and counting
// session (schema and migrations in docs/HISTORY.md). SQLite in WAL mode, prepared statements
// with bound parameters only. The class knows rows, not the application: app/history.h decides
// what is written when.
//
//   auto db = HistoryDb::open(dir + "/history.sqlite3");
//   if (db.kind == DbOpen::Broken) { ... set the file aside, open again ... }
//   db.db->upsertSummary(row);                 // the summary columns, record untouched
//   db.db->setRecord(row.id, machineFileText); // the whole machine record
//   auto month = db.db->range("2026-10-01", "2026-10-31", 0);
//
// Not thread-safe: its owner serialises every call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kvr {

inline constexpr const char* kHistoryFile = "history.sqlite3";
inline constexpr int kHistorySchema = 1;  // PRAGMA user_version after the migrations
inline constexpr int kPayoutColumns = 17;  // c0 ... c16

// One session's row without its record.
struct SessionRow {
  int64_t id = 0;
  int machine = 1;
  std::string date;   // YYYY-MM-DD, local date of the start
  int64_t started = 0;  // epoch ms
  int64_t ended = 0;    // epoch ms; 0 while the session is open
  std::string name, maker, model;
  int64_t games = 0, big = 0, reg = 0, ct = 0, at = 0;
  int64_t medalsIn = 0, medalsOut = 0, diff = 0, money = 0;
  int64_t maxGain = 0, maxChain = 0, maxHamari = 0;
  std::array<int64_t, kPayoutColumns> c{};
};

// Lifetime figures of one model (maker and model as the rows name them).
struct ModelTotals {
  std::string maker, model;
  int64_t sessions = 0, games = 0, big = 0, reg = 0, diff = 0;
  std::array<int64_t, kPayoutColumns> c{};
};

enum class DbOpen { Ok, Broken, Failed };

class HistoryDb;
struct OpenedDb {
  std::unique_ptr<HistoryDb> db;
  DbOpen kind = DbOpen::Failed;  // Broken: not a database of ours or damaged; Failed: I/O
  bool created = false;          // the file was made now (the saves are imported once)
  std::string err;
};

class HistoryDb {
 public:
  // Opens or creates the archive at path, checks it (quick_check) and brings its schema up to
  // kHistorySchema. A file that is not a database, fails the check or carries a newer schema is
  // Broken; the caller sets it aside.
  static OpenedDb open(const std::string& path);
  ~HistoryDb();
  HistoryDb(const HistoryDb&) = delete;
  HistoryDb& operator=(const HistoryDb&) = delete;

  // Inserts the row or replaces its summary columns (the record stays). "" or the error.
  [[nodiscard]] std::string upsertSummary(const SessionRow& r);
  // Inserts the row with its record unless the id exists (the import); false when it existed.
  // source: the saved tally's title it was imported from, so a load of that file goes on in it.
  Result<bool> insertNew(const SessionRow& r, std::string_view record, std::string_view source = "");
  // The session imported from the saved tally `source`, 0 when none was.
  Result<int64_t> idOfSource(std::string_view source);
  [[nodiscard]] std::string setRecord(int64_t id, std::string_view record);
  // Rows whose date is within [from, to] (YYYY-MM-DD), by date and start; machine 0: all.
  Result<std::vector<SessionRow>> range(std::string_view from, std::string_view to, int machine);
  Result<std::optional<SessionRow>> row(int64_t id);
  Result<std::string> record(int64_t id);  // "" when the row has none or does not exist
  Result<bool> remove(int64_t id);           // false when there was no such row
  Result<std::vector<ModelTotals>> models();
  // Several writes as one transaction (the autosave's rows, an import).
  [[nodiscard]] std::string begin();
  [[nodiscard]] std::string commit();
  void rollback();
  // A ceiling on the file's pages, 0 for none: past it every write fails as on a full disk
  // (the tests stand in a full disk with it).
  [[nodiscard]] std::string setPageLimit(int64_t pages);

 private:
  explicit HistoryDb(sqlite3* db) : db_(db) {}
  std::string migrate();
  std::string exec(const char* sql);
  Result<sqlite3_stmt*> stmt(int which, const char* sql);
  std::string lastError() const;

  sqlite3* db_;
  std::array<sqlite3_stmt*, 13> stmts_{};
};

}  // namespace kvr
