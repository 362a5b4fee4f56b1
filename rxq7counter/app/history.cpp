/*
 * Carries machine sessions into the SQLite archive and keeps what could not be written for a later
 * call. At start openHistory opens the database, puts a broken one aside and fills a new one from
 * the saved tallies. While running, takeArchiveWorkLocked collects changed and ended sessions
 * under the application lock; writeArchive, called outside it, merges them into the pending maps
 * and flushes these in one transaction. The maps are keyed by session id, so newer state replaces
 * older before it reaches the database.
 */
#include "app/history.h"

#include <ctime>
#include <sys/stat.h>

#include "app/app.h"
#include "app/start_load.h"
#include "app/tally_summary.h"
#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/plog.h"
#include "base/timetext.h"
#include "files/session_row.h"
#include "files/tallies.h"

namespace kvr {

namespace {

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The database and its WAL files go aside together, the database under the broken name.
void setAsideArchive(const std::string& path, int64_t nowMs) {
  std::string err;
  std::string moved = setAsideBroken(path, nowMs, err);
  if (moved.empty()) {
    plog("履歴データベースを退避できません: " + err);
    return;
  }
  // SQLite finds these files by the database's name, so one left behind would lie beside the new
  // database made at path.
  for (const char* side : {"-wal", "-shm"}) {
    if (exists(path + side)) std::rename((path + side).c_str(), (moved + side).c_str());
  }
  plog("履歴データベースが壊れていたので退避し、新しく作りました: " + moved);
}

// "YYYY-MM-DD hh:mm:ss" local time in epoch ms; 0 when it is not one.
int64_t localMsOf(std::string_view t) {
  if (t.size() != 19 || !validDate(t.substr(0, 10))) return 0;
  std::tm tm{};
  // Two digits at a time: "2026" is 20 * 100 + 26, which less 1900 gives a tm_year of 126.
  auto num = [&](size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  for (size_t i : {11, 12, 14, 15, 17, 18}) {
    if (t[i] < '0' || t[i] > '9') return 0;
  }
  tm.tm_year = num(0) * 100 + num(2) - 1900;
  tm.tm_mon = num(5) - 1;
  tm.tm_mday = num(8);
  tm.tm_hour = num(11);
  tm.tm_min = num(14);
  tm.tm_sec = num(17);
  // -1 lets mktime work out whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  std::time_t s = std::mktime(&tm);
  return s < 0 ? 0 : static_cast<int64_t>(s) * 1000;
}

// One saved tally as a row with its record; false when the file is not a tally.
bool importOne(HistoryDb& db, const std::string& path, const std::string& title, int64_t fileMs) {
  std::string err;
  std::string text = readFile(path, err, kMaxMachineFile);
  if (!err.empty()) return false;
  auto f = decodeMachineFile(text);
  if (!f.ok()) return false;
  int64_t savedMs = 0;
  if (auto j = jsonio::parse(text); j.ok() && j.value.is_object() && j.value.contains("saved") &&
                                    j.value["saved"].is_string()) {
    savedMs = localMsOf(j.value["saved"].get<std::string>());
  }
  if (savedMs == 0) savedMs = fileMs;
  State& st = f.value.St;
  // The last digit of a session id is the machine number; a digit outside 1 to kMachines falls
  // back to machine 1.
  int machine = st.Session > 0 ? static_cast<int>(st.Session % 10) : 1;
  if (machine < 1 || machine > kMachines) machine = 1;
  // Without a session the id comes from the saved time and ends in 0, a digit no machine has. Each
  // further try adds 10, which moves the start by 1 ms and leaves the last digit alone.
  int64_t id = st.Session > 0 ? st.Session : savedMs * 10;
  for (int tries = 0; tries < 100; tries++, id += 10) {
    st.Session = id;
    SessionRow r = sessionRowOf(f.value.Set, st, machine, savedMs);
    r.date = localDateOf(savedMs);
    if (r.started <= 0) r.started = savedMs;
    auto put = db.insertNew(r, text, title);  // the file's own text: never changed
    if (!put.ok()) return false;
    if (put.value) return true;
  }
  return false;
}

// Imports in one transaction: a file that importOne turns down is passed over, but a failed commit
// takes back the whole import.
void importSaves(App& a, HistoryDb& db) REQUIRES(a.saveMu) {
  auto list = a.saves.listTallies(tallies::defaultIndexIo(summarizeTallyText));
  if (!db.begin().empty()) return;
  int n = 0;
  for (const auto& s : list) {
    if (s.Entry.Auto) continue;
    n += importOne(db, tallies::savePath(a.saves.savesDir(), s.File.Name), s.File.Name,
                   s.File.mtimeNs / 1000000);
  }
  if (std::string e = db.commit(); !e.empty()) {
    db.rollback();
    plog("保存データを履歴に取り込めません: " + e);
    return;
  }
  if (n > 0) plog("保存データ " + std::to_string(n) + " 件を履歴に取り込みました");
}

// The first error ends both loops and rolls back. The maps are cleared only after the commit, so a
// failed flush leaves every row and record for the next call.
std::string flushPending(History& h, HistoryDb& db) REQUIRES(h.mu) {
  if (h.pendingRows.empty() && h.pendingRecords.empty()) return "";
  std::string e = db.begin();
  for (auto it = h.pendingRows.begin(); e.empty() && it != h.pendingRows.end(); ++it) {
    e = db.upsertSummary(it->second);
  }
  for (auto it = h.pendingRecords.begin(); e.empty() && it != h.pendingRecords.end(); ++it) {
    e = db.setRecord(it->first, it->second);
  }
  if (e.empty()) e = db.commit();
  if (!e.empty()) {
    db.rollback();
    return e;
  }
  h.pendingRows.clear();
  h.pendingRecords.clear();
  return "";
}

}  // namespace

// Tries the open again on each call while there is no database. A broken file is not moved here;
// only openHistory does that.
HistoryDb* History::database() {
  if (db) return db.get();
  auto o = HistoryDb::open(path_);
  if (o.kind == DbOpen::Ok) db = std::move(o.db);
  return db.get();
}

void openHistory(App& a) {
  const std::string path = a.dir + "/" + kHistoryFile;
  MutexLock save(a.saveMu);
  MutexLock lk(a.history.mu);
  a.history.setPath(path);
  auto o = HistoryDb::open(path);
  if (o.kind == DbOpen::Broken) {
    setAsideArchive(path, wallClockMs());
    o = HistoryDb::open(path);
  }
  if (o.kind != DbOpen::Ok) {
    plog(std::string(kHistoryClosed) + ": " + o.err);
    return;
  }
  if (o.created) importSaves(a, *o.db);
  // Handed over only after the import, so the archive is first seen with the saved tallies in it.
  a.history.db = std::move(o.db);
}

// Each changed summary is handed out once: taken is marked here, before anything is written. The
// caller must therefore pass the work to writeArchive, whose pending maps keep it when the write
// fails.
ArchiveWork takeArchiveWorkLocked(App& a) {
  ArchiveWork w;
  for (int i = 0; i < kMachines; i++) {
    Slot& s = a.slot(i);
    for (auto& e : s.takeEndedSessions()) {
      // The row is built before e is moved into w.ended on the next line.
      w.rows.push_back(sessionRowOf(e.set, e.st, s.number(), e.endedMs));
      w.ended.push_back(std::move(e));
    }
    if (s.session() == 0 || a.history.taken[i] == s.recordVer()) continue;
    a.history.taken[i] = s.recordVer();
    w.rows.push_back(sessionRowOf(s.Set, s.St, s.number(), 0));
  }
  return w;
}

std::string writeArchive(App& a, ArchiveWork&& work) {
  // Ended sessions first: a fold of the same session (a record loaded back) is newer.
  std::vector<std::pair<int64_t, std::string>> ended;
  // Encoding whole records is done before the archive's lock is taken, to hold that lock for less
  // time.
  for (const auto& e : work.ended) ended.emplace_back(e.st.Session, encodeMachineRecord(e.set, e.st));
  History& h = a.history;
  MutexLock lk(h.mu);
  // A later row replaces an earlier one with the same id. When a slot's session ended and was
  // loaded back between two autosaves, its open row follows the ended one and wins.
  for (auto& r : work.rows) h.pendingRows[r.id] = std::move(r);
  for (auto& [id, bytes] : ended) h.pendingRecords[id] = std::move(bytes);
  for (auto& [id, bytes] : work.records) h.pendingRecords[id] = std::move(bytes);
  HistoryDb* db = h.database();
  std::string e = db ? flushPending(h, *db) : kHistoryClosed;
  // The same error is logged once in a row; a success empties lastErr, so a later failure is
  // logged again.
  if (!e.empty() && e != h.lastErr) plog(kHistoryWriteLater + e);
  h.lastErr = e;
  return e;
}

int64_t importedSessionOf(App& a, const std::string& title) {
  MutexLock lk(a.history.mu);
  HistoryDb* db = a.history.database();
  if (!db) return 0;
  auto id = db->idOfSource(title);
  return id.ok() ? id.value : 0;
}

int machineOfSessionLocked(const App& a, int64_t id) {
  for (int i = 0; i < kMachines; i++) {
    // A slot without a session reports 0, so an id of 0 must not match it.
    if (id != 0 && a.slot(i).session() == id) return i + 1;
  }
  return 0;
}

}  // namespace kvr
