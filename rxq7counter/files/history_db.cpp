/*
 * Keeps counting sessions in one SQLite table, a row per session, and answers queries over them.
 * HistoryDb::open() does the checking and schema work and gives out an object only when both
 * succeed; after that, calls fetch a cached prepared statement, bind, step and let a Reset guard
 * rewind it. Summary figures and the larger record text share a row but are written by separate
 * statements, so the summary can be saved often without touching the record. One column list
 * drives the SQL, the binding and the reading, so their orders must change together. Errors travel
 * as display text, where an empty string means success.
 */
#include "files/history_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <utility>

namespace kvr {

namespace {

// The summary columns in the order every statement binds them (id first).
constexpr const char* kSummaryCols =
    "id,machine,date,started,ended,name,maker,model,games,big,reg,ct,at,medals_in,medals_out,"
    "diff,money,max_gain,max_chain,max_hamari,c0,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12,c13,c14,"
    "c15,c16";
// 20 named columns, id to max_hamari, plus the 17 payout columns make 37. A column added to the
// list above must be counted here too, or the placeholders no longer match it.
constexpr int kSummaryCount = 20 + kPayoutColumns;

// Version 1: the sessions table and its date index.
constexpr const char* kSchemaV1 =
    "CREATE TABLE sessions ("
    " id INTEGER PRIMARY KEY, machine INTEGER NOT NULL, date TEXT NOT NULL,"
    " started INTEGER NOT NULL, ended INTEGER,"
    " name TEXT NOT NULL DEFAULT '', maker TEXT NOT NULL DEFAULT '', model TEXT NOT NULL DEFAULT '',"
    " games INTEGER NOT NULL DEFAULT 0, big INTEGER NOT NULL DEFAULT 0, reg INTEGER NOT NULL DEFAULT 0,"
    " ct INTEGER NOT NULL DEFAULT 0, at INTEGER NOT NULL DEFAULT 0,"
    " medals_in INTEGER NOT NULL DEFAULT 0, medals_out INTEGER NOT NULL DEFAULT 0,"
    " diff INTEGER NOT NULL DEFAULT 0, money INTEGER NOT NULL DEFAULT 0,"
    " max_gain INTEGER NOT NULL DEFAULT 0, max_chain INTEGER NOT NULL DEFAULT 0,"
    " max_hamari INTEGER NOT NULL DEFAULT 0,"
    " c0 INTEGER NOT NULL DEFAULT 0, c1 INTEGER NOT NULL DEFAULT 0, c2 INTEGER NOT NULL DEFAULT 0,"
    " c3 INTEGER NOT NULL DEFAULT 0, c4 INTEGER NOT NULL DEFAULT 0, c5 INTEGER NOT NULL DEFAULT 0,"
    " c6 INTEGER NOT NULL DEFAULT 0, c7 INTEGER NOT NULL DEFAULT 0, c8 INTEGER NOT NULL DEFAULT 0,"
    " c9 INTEGER NOT NULL DEFAULT 0, c10 INTEGER NOT NULL DEFAULT 0, c11 INTEGER NOT NULL DEFAULT 0,"
    " c12 INTEGER NOT NULL DEFAULT 0, c13 INTEGER NOT NULL DEFAULT 0, c14 INTEGER NOT NULL DEFAULT 0,"
    " c15 INTEGER NOT NULL DEFAULT 0, c16 INTEGER NOT NULL DEFAULT 0,"
    " record TEXT, source TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX sessions_by_date ON sessions(date, started);";

// Migrations: entry k brings user_version k to k + 1.
constexpr std::array<const char*, kHistorySchema> kMigrations = {kSchemaV1};

std::string withCols(const char* head, const char* tail) {
  std::string q = std::string(head) + kSummaryCols + tail;
  return q;
}

// placeholders(3) gives "?,?,?"; the first mark has no comma before it.
std::string placeholders(int n) {
  std::string p;
  for (int i = 0; i < n; i++) p += i ? ",?" : "?";
  return p;
}

// Each value is an index into stmts_, which has 13 slots for these 13 names. A new name needs a
// larger array as well.
enum Stmt { Upsert, Insert, SetRecord, Range, RangeM, Row, Record, Remove, Models, Begin, Commit, Rollback, Source };

// Writes the update clause from the column list itself, giving
// "machine=excluded.machine,date=excluded.date,..." and so on to c16. Since record and source
// aren't in that list, a conflict on id leaves both as they were. The string is static, so it is
// built once and its c_str() stays valid.
const std::string& upsertSql() {
  static const std::string q = [] {
    std::string s = withCols("INSERT INTO sessions(", ") VALUES(") + placeholders(kSummaryCount) +
                    ") ON CONFLICT(id) DO UPDATE SET ";
    std::string cols = kSummaryCols;
    size_t pos = cols.find(',') + 1;  // every column but id
    bool first = true;
    while (pos < cols.size()) {
      size_t end = cols.find(',', pos);
      // The last column has no comma after it: end becomes the string's size, pos then lands past
      // it and the loop stops.
      if (end == std::string::npos) end = cols.size();
      std::string c = cols.substr(pos, end - pos);
      s += (first ? "" : ",") + c + "=excluded." + c;
      first = false;
      pos = end + 1;
    }
    return s;
  }();
  return q;
}

// An id that is already there leaves its row untouched and counts as zero changes, which
// insertNew() relies on. The two extra columns take parameters 38 and 39.
const std::string& insertSql() {
  static const std::string q = withCols("INSERT OR IGNORE INTO sessions(", ",record,source) VALUES(") +
                               placeholders(kSummaryCount + 2) + ")";
  return q;
}

// Dates are compared as text, which works because YYYY-MM-DD sorts in calendar order. The id in
// the ordering settles rows with equal date and start, so the order is the same on each call.
const std::string& rangeSql(bool byMachine) {
  static const std::string all = withCols("SELECT ", " FROM sessions WHERE date BETWEEN ? AND ? "
                                                     "ORDER BY date, started, id");
  static const std::string one = withCols("SELECT ", " FROM sessions WHERE date BETWEEN ? AND ? "
                                                     "AND machine = ? ORDER BY date, started, id");
  return byMachine ? one : all;
}

const std::string& rowSql() {
  static const std::string q = withCols("SELECT ", " FROM sessions WHERE id = ?");
  return q;
}

// The lifetime figures are summed here rather than by GROUP BY: one pass over the rows without
// SQLite's sorter is several times faster (docs/PERFORMANCE.md).
constexpr const char* kModelsSql =
    "SELECT maker, model, games, big, reg, diff,"
    " c0,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12,c13,c14,c15,c16 FROM sessions";

// SQLITE_TRANSIENT makes SQLite take its own copy, so the viewed text may go away before the
// statement is stepped. The length is passed along because a string_view needs no terminator.
void bindText(sqlite3_stmt* s, int i, std::string_view t) {
  sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// Fills parameters 1 to 37 in the order of kSummaryCols. The running index keeps the calls
// aligned, so a line moved here silently puts values into the wrong columns.
void bindSummary(sqlite3_stmt* s, const SessionRow& r) {
  int i = 1;
  sqlite3_bind_int64(s, i++, r.id);
  sqlite3_bind_int(s, i++, r.machine);
  bindText(s, i++, r.date);
  sqlite3_bind_int64(s, i++, r.started);
  // An open session is stored as NULL rather than 0; readSummary() turns it back into 0.
  if (r.ended > 0) sqlite3_bind_int64(s, i++, r.ended);
  else sqlite3_bind_null(s, i++);
  bindText(s, i++, r.name);
  bindText(s, i++, r.maker);
  bindText(s, i++, r.model);
  // These twelve land on parameters 9 to 20, and the payout columns follow on 21 to 37.
  for (int64_t v : {r.games, r.big, r.reg, r.ct, r.at, r.medalsIn, r.medalsOut, r.diff, r.money,
                    r.maxGain, r.maxChain, r.maxHamari}) {
    sqlite3_bind_int64(s, i++, v);
  }
  for (int64_t v : r.c) sqlite3_bind_int64(s, i++, v);
}

// SQL NULL comes back as a null pointer and is turned into an empty string. The text has to be
// fetched before its byte count, as fetching may convert the value and change its length.
std::string columnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(s, i)) : "";
}

// The mirror of bindSummary(), but result columns count from 0 where parameters count from 1. Any
// SELECT read through here must begin with kSummaryCols.
SessionRow readSummary(sqlite3_stmt* s) {
  SessionRow r;
  int i = 0;
  r.id = sqlite3_column_int64(s, i++);
  r.machine = sqlite3_column_int(s, i++);
  r.date = columnText(s, i++);
  r.started = sqlite3_column_int64(s, i++);
  r.ended = sqlite3_column_int64(s, i++);  // NULL reads as 0: open
  r.name = columnText(s, i++);
  r.maker = columnText(s, i++);
  r.model = columnText(s, i++);
  for (int64_t* v : {&r.games, &r.big, &r.reg, &r.ct, &r.at, &r.medalsIn, &r.medalsOut, &r.diff,
                     &r.money, &r.maxGain, &r.maxChain, &r.maxHamari}) {
    *v = sqlite3_column_int64(s, i++);
  }
  for (auto& v : r.c) v = sqlite3_column_int64(s, i++);
  return r;
}

// Resets a statement when the call using it returns, whatever the path.
struct Reset {
  sqlite3_stmt* s;
  // Runs after the function's return value has been built, so rows and error text are already
  // copied out. The reset ends the statement's hold on the database; clearing the bindings frees
  // copied text, which for a record can be large.
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// open() recognises migrate()'s refusal by this very prefix, so the version number must come after
// it and no other error text may start with it.
constexpr const char* kNewerSchema = "履歴データベースがこのプログラムより新しい形式です: 版 ";
// The bracket opened here is closed by open() after the check's own words.
constexpr const char* kBrokenFile = "履歴データベースが壊れています（検査結果: ";
constexpr const char* kDbFailed = "履歴データベースを読み書きできません";

// Why SQLite failed, as the user reads it: the common causes in Japanese, else SQLite's own text.
std::string dbReason(int code, const char* own) {
  // Extended codes carry the primary code in their low byte: SQLITE_IOERR_READ is 266, and 266 &
  // 0xff is 10, SQLITE_IOERR. One case thus covers a whole family.
  switch (code & 0xff) {
    case SQLITE_FULL: return "ディスクの空きがありません";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "ほかのプログラムが使っています";
    case SQLITE_READONLY: return "読み取り専用です";
    case SQLITE_IOERR: return "ディスクの読み書きに失敗しました";
    case SQLITE_CORRUPT: return "ファイルが壊れています";
    case SQLITE_NOTADB: return "データベースのファイルではありません";
    case SQLITE_CANTOPEN: return "ファイルを開けません";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "アクセスが許可されていません";
    case SQLITE_NOMEM: return "メモリが足りません";
    case SQLITE_TOOBIG: return "データが大きすぎます";
    default: return own && *own ? own : sqlite3_errstr(code);
  }
}

std::string dbErr(int code, const char* own) {
  return std::string(kDbFailed) + "（" + dbReason(code, own) + "）";
}

// Separates a damaged or foreign file, which the caller sets aside, from trouble such as a lock or
// a full disk, where the file itself may be fine.
bool brokenCode(int rc) {
  rc &= 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

}  // namespace

OpenedDb HistoryDb::open(const std::string& path) {
  OpenedDb out;
  bool existed = false;
  // Has to come before the SQLite open, which may create the file and so hide whether it was
  // there.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    existed = true;
    std::fclose(f);
  }
  sqlite3* raw = nullptr;
  // NOMUTEX drops SQLite's own locking of the connection, which is why the owner must serialise
  // calls.
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                   SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails, and it holds the detailed error. It
    // must be read before the close below, which is needed in this case too and does nothing for
    // null.
    out.err = dbErr(raw ? sqlite3_extended_errcode(raw) : rc, raw ? sqlite3_errmsg(raw) : nullptr);
    out.kind = brokenCode(rc) ? DbOpen::Broken : DbOpen::Failed;
    sqlite3_close(raw);
    return out;
  }
  // From here the object owns the connection, so each early return below closes it through the
  // destructor.
  std::unique_ptr<HistoryDb> db(new HistoryDb(raw));
  // A locked database waits this long, then the write is retried at the next autosave.
  sqlite3_busy_timeout(raw, 50);
  sqlite3_extended_result_codes(raw, 1);
  // The kind is taken from the connection's latest result code at the moment of the call, not from
  // the text e.
  auto fail = [&](std::string e) {
    int code = sqlite3_extended_errcode(raw);
    out.kind = brokenCode(code) ? DbOpen::Broken : DbOpen::Failed;
    out.err = std::move(e);
    return std::move(out);
  };
  // quick_check reads every page; "ok" is its one answer for a sound file.
  sqlite3_stmt* chk = nullptr;
  // Opening doesn't yet read the content, so a file that isn't a database is noticed around here.
  if (sqlite3_prepare_v2(raw, "PRAGMA quick_check", -1, &chk, nullptr) != SQLITE_OK) {
    return fail(db->lastError());
  }
  rc = sqlite3_step(chk);
  const bool answered = rc == SQLITE_ROW;
  // Copied before the finalize, which frees the column's text. Without a row the verdict becomes
  // the error text, which can't equal "ok".
  std::string verdict = answered ? columnText(chk, 0) : db->lastError();
  sqlite3_finalize(chk);
  if (verdict != "ok") {
    out.kind = DbOpen::Broken;
    out.err = answered ? kBrokenFile + verdict + "）" : verdict;
    return out;
  }
  // WAL mode is stored in the file, while synchronous belongs to the connection and must be set on
  // each open.
  if (std::string e = db->exec("PRAGMA journal_mode=WAL"); !e.empty()) return fail(e);
  if (std::string e = db->exec("PRAGMA synchronous=NORMAL"); !e.empty()) return fail(e);
  if (std::string e = db->migrate(); !e.empty()) {
    // A newer schema is no SQLite failure, so fail() would find no damage code and answer Failed.
    // It is picked out by its prefix and reported as Broken.
    if (e.rfind(kNewerSchema, 0) == 0) {
      out.kind = DbOpen::Broken;
      out.err = e;
      return out;
    }
    return fail(e);
  }
  out.db = std::move(db);
  out.kind = DbOpen::Ok;
  // An empty file that was already there gets the schema as well, yet doesn't count as created.
  out.created = !existed;
  return out;
}

// Statements go first, because sqlite3_close() refuses to close while one is still alive. Slots
// never used are null, which finalize ignores.
HistoryDb::~HistoryDb() {
  for (auto* s : stmts_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

// Call it straight after the failing step, as a later call on the connection replaces both code
// and message.
std::string HistoryDb::lastError() const {
  return dbErr(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

// Runs all statements in the text, such as the table and the index of kSchemaV1, and drops any
// rows. The message belongs to SQLite and is copied into e before it is freed.
std::string HistoryDb::exec(const char* sql) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return "";
  std::string e = dbErr(rc, msg ? msg : sqlite3_errmsg(db_));
  sqlite3_free(msg);
  return e;
}

// A fresh file has user_version 0, so entry 0 runs and leaves 1; a file already at 1 skips the
// loop. Each step has its own transaction, so an interrupted upgrade resumes from the last
// finished version.
std::string HistoryDb::migrate() {
  sqlite3_stmt* v = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &v, nullptr) != SQLITE_OK) return lastError();
  int version = sqlite3_step(v) == SQLITE_ROW ? sqlite3_column_int(v, 0) : -1;
  sqlite3_finalize(v);
  if (version < 0) return lastError();
  if (version > kHistorySchema) return kNewerSchema + std::to_string(version);
  for (int k = version; k < kHistorySchema; k++) {
    if (std::string e = exec("BEGIN IMMEDIATE"); !e.empty()) return e;
    std::string e = exec(kMigrations[k]);
    if (e.empty()) {
      // Set inside the same transaction as the schema change, so both take effect or neither does.
      std::string set = "PRAGMA user_version=" + std::to_string(k + 1);
      e = exec(set.c_str());
    }
    if (e.empty()) e = exec("COMMIT");
    if (!e.empty()) {
      // Its own result is ignored: e still holds the error that stopped the migration.
      exec("ROLLBACK");
      return e;
    }
  }
  return "";
}

// Prepares on first use and keeps the result in its slot. The text is ignored once the slot is
// filled, so an index must always go with the same SQL. Callers may reset the statement but not
// finalize it, as the destructor does that; after a failure the slot stays null and the next call
// tries again.
Result<sqlite3_stmt*> HistoryDb::stmt(int which, const char* sql) {
  auto& s = stmts_[which];
  if (!s && sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
    s = nullptr;
    return Result<sqlite3_stmt*>::fail(lastError());
  }
  return {s, ""};
}

std::string HistoryDb::upsertSummary(const SessionRow& r) {
  auto s = stmt(Upsert, upsertSql().c_str());
  if (!s.ok()) return s.err;
  Reset reset{s.value};
  bindSummary(s.value, r);
  return sqlite3_step(s.value) == SQLITE_DONE ? "" : lastError();
}

// An existing id is a success with value false, not an error; false with err set means that the
// write failed.
Result<bool> HistoryDb::insertNew(const SessionRow& r, std::string_view record, std::string_view source) {
  auto s = stmt(Insert, insertSql().c_str());
  if (!s.ok()) return Result<bool>::fail(s.err);
  Reset reset{s.value};
  bindSummary(s.value, r);
  bindText(s.value, kSummaryCount + 1, record);
  bindText(s.value, kSummaryCount + 2, source);
  if (sqlite3_step(s.value) != SQLITE_DONE) return Result<bool>::fail(lastError());
  return {sqlite3_changes(db_) > 0, ""};
}

// An UPDATE that matches no row still ends in SQLITE_DONE, so an unknown id reports success and
// stores nothing. The row must therefore exist first, through upsertSummary() or insertNew().
std::string HistoryDb::setRecord(int64_t id, std::string_view record) {
  auto s = stmt(SetRecord, "UPDATE sessions SET record = ? WHERE id = ?");
  if (!s.ok()) return s.err;
  Reset reset{s.value};
  bindText(s.value, 1, record);
  sqlite3_bind_int64(s.value, 2, id);
  return sqlite3_step(s.value) == SQLITE_DONE ? "" : lastError();
}

Result<std::vector<SessionRow>> HistoryDb::range(std::string_view from, std::string_view to,
                                                 int machine) {
  using R = Result<std::vector<SessionRow>>;
  // The two queries keep separate slots, as a slot holds one SQL text. Zero and negative machine
  // numbers both mean all machines.
  auto s = machine > 0 ? stmt(RangeM, rangeSql(true).c_str()) : stmt(Range, rangeSql(false).c_str());
  if (!s.ok()) return R::fail(s.err);
  Reset reset{s.value};
  bindText(s.value, 1, from);
  bindText(s.value, 2, to);
  if (machine > 0) sqlite3_bind_int(s.value, 3, machine);
  R out;
  int rc;
  while ((rc = sqlite3_step(s.value)) == SQLITE_ROW) out.value.push_back(readSummary(s.value));
  // The loop also ends on an error, for example a lock; the rows gathered so far are then dropped
  // rather than passed off as the full range.
  if (rc != SQLITE_DONE) return R::fail(lastError());
  return out;
}

// Tells three outcomes apart: a row, an empty optional without error when the id is unknown, and a
// failure with err set.
Result<std::optional<SessionRow>> HistoryDb::row(int64_t id) {
  using R = Result<std::optional<SessionRow>>;
  auto s = stmt(Row, rowSql().c_str());
  if (!s.ok()) return R::fail(s.err);
  Reset reset{s.value};
  sqlite3_bind_int64(s.value, 1, id);
  int rc = sqlite3_step(s.value);
  if (rc == SQLITE_ROW) return R{readSummary(s.value), ""};
  if (rc != SQLITE_DONE) return R::fail(lastError());
  return R{std::nullopt, ""};
}

Result<std::string> HistoryDb::record(int64_t id) {
  auto s = stmt(Record, "SELECT record FROM sessions WHERE id = ?");
  if (!s.ok()) return Result<std::string>::fail(s.err);
  Reset reset{s.value};
  sqlite3_bind_int64(s.value, 1, id);
  int rc = sqlite3_step(s.value);
  if (rc == SQLITE_ROW) return {columnText(s.value, 0), ""};
  if (rc != SQLITE_DONE) return Result<std::string>::fail(lastError());
  return {"", ""};
}

// When several rows share a source, the lowest id wins, so repeated calls agree.
Result<int64_t> HistoryDb::idOfSource(std::string_view source) {
  auto s = stmt(Source, "SELECT id FROM sessions WHERE source = ? AND source <> '' ORDER BY id LIMIT 1");
  if (!s.ok()) return Result<int64_t>::fail(s.err);
  Reset reset{s.value};
  bindText(s.value, 1, source);
  int rc = sqlite3_step(s.value);
  if (rc == SQLITE_ROW) return {sqlite3_column_int64(s.value, 0), ""};
  if (rc != SQLITE_DONE) return Result<int64_t>::fail(lastError());
  return {0, ""};
}

// Deleting an unknown id is no error to SQLite, so the change count decides the answer.
Result<bool> HistoryDb::remove(int64_t id) {
  auto s = stmt(Remove, "DELETE FROM sessions WHERE id = ?");
  if (!s.ok()) return Result<bool>::fail(s.err);
  Reset reset{s.value};
  sqlite3_bind_int64(s.value, 1, id);
  if (sqlite3_step(s.value) != SQLITE_DONE) return Result<bool>::fail(lastError());
  return {sqlite3_changes(db_) > 0, ""};
}

// Adds up each row under its (maker, model) pair, open sessions included. Two rows of one model
// with 1200 and 800 games become sessions 2, games 2000. The map hands the totals over sorted by
// maker and model, and the stable sort keeps that order among equal game counts.
Result<std::vector<ModelTotals>> HistoryDb::models() {
  using R = Result<std::vector<ModelTotals>>;
  auto s = stmt(Models, kModelsSql);
  if (!s.ok()) return R::fail(s.err);
  Reset reset{s.value};
  std::map<std::pair<std::string, std::string>, ModelTotals> byModel;
  int rc;
  while ((rc = sqlite3_step(s.value)) == SQLITE_ROW) {
    ModelTotals& t = byModel[{columnText(s.value, 0), columnText(s.value, 1)}];
    t.sessions++;
    // Columns 0 and 1 were the key; 2 to 5 are the four sums and 6 to 22 the payout columns, as
    // kModelsSql lists them.
    int i = 2;
    for (int64_t* v : {&t.games, &t.big, &t.reg, &t.diff}) *v += sqlite3_column_int64(s.value, i++);
    for (auto& v : t.c) v += sqlite3_column_int64(s.value, i++);
  }
  if (rc != SQLITE_DONE) return R::fail(lastError());
  R out;
  for (auto& [key, t] : byModel) {
    t.maker = key.first;
    t.model = key.second;
    out.value.push_back(std::move(t));
  }
  // The most played first; equal ones by maker and model.
  std::stable_sort(out.value.begin(), out.value.end(),
                   [](const ModelTotals& a, const ModelTotals& b) { return a.games > b.games; });
  return out;
}

// IMMEDIATE takes the write lock at once, so a busy database shows up here and not halfway through
// the batch.
std::string HistoryDb::begin() {
  auto s = stmt(Begin, "BEGIN IMMEDIATE");
  if (!s.ok()) return s.err;
  Reset reset{s.value};
  return sqlite3_step(s.value) == SQLITE_DONE ? "" : lastError();
}

// A COMMIT refused because the database is busy leaves the transaction open; the caller then has
// to retry or call rollback().
std::string HistoryDb::commit() {
  auto s = stmt(Commit, "COMMIT");
  if (!s.ok()) return s.err;
  Reset reset{s.value};
  return sqlite3_step(s.value) == SQLITE_DONE ? "" : lastError();
}

// SQLite doesn't lower the limit below the file's present size, so a tiny value means that the
// file can't grow further. Negative values lift the limit just as 0 does.
std::string HistoryDb::setPageLimit(int64_t pages) {
  // A pragma takes no bound parameter; the number is ours, never a request's.
  std::string q = "PRAGMA max_page_count=" + std::to_string(pages > 0 ? pages : 4294967294LL);
  return exec(q.c_str());
}

void HistoryDb::rollback() {
  // After some errors, a full disk among them, SQLite may already have rolled back by itself, and
  // a second ROLLBACK would fail. Autocommit being on shows that no transaction is open, so this
  // can be called after any failure.
  if (sqlite3_get_autocommit(db_)) return;
  auto s = stmt(Rollback, "ROLLBACK");
  if (!s.ok()) return;
  Reset reset{s.value};
  sqlite3_step(s.value);
}

}  // namespace kvr
