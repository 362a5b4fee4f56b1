// The session archive as the application keeps it (files/history_db.h holds the database): which
// sessions changed, what the autosave writes of them, the import of the saved tallies, and the
// faults that only delay it.
//
// A session (engine/state.h State::Session, app/slot.h) opens at the first count on a record
// without one, after a reset or a load; it ends at the next reset or load, its record kept as it
// ended. Its id is the start's epoch ms times ten plus the machine number, carried in the machine
// record, so a record loaded back goes on in its own row.
//
// The autosave (app/app.h) takes under the application lock the summary of every session that
// changed since it last looked and the sessions that ended (takeArchiveWorkLocked); outside it
// each summary is written, and the whole record only when the machine file is folded, when the
// session ends and at shutdown (writeArchive). A write that fails (a full disk, a locked file)
// keeps what it could not write for the next autosave and is logged once; counting and the
// machine files never wait for it.
//
//   { AppLock lk(a.mu); work = takeArchiveWorkLocked(a); }
//   work.records.push_back({id, foldBytes});
//   writeArchive(a, std::move(work));
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/slot.h"
#include "base/app_lock.h"
#include "base/machine_count.h"
#include "base/mutex.h"
#include "files/history_db.h"

namespace kvr {

struct App;

inline constexpr const char* kHistoryClosed = "履歴データベースを開けません";
inline constexpr const char* kHistoryWriteLater = "履歴を書けません（次の自動保存で書き直します）: ";

struct ArchiveWork {
  std::vector<SessionRow> rows;                          // summaries, open and ended
  std::vector<std::pair<int64_t, std::string>> records;  // whole records by session id
  std::vector<Slot::EndedSession> ended;                 // encoded outside the lock
};

class History {
 public:
  Mutex mu;  // the database and what waits for it; taken after App::saveMu, never under App::mu
  std::unique_ptr<HistoryDb> db GUARDED_BY(mu);
  // The recordVer of each slot its summary was last taken at.
  std::array<int64_t, kMachines> taken GUARDED_BY(appLock);

  History() { taken.fill(-1); }
  // The database, opened again when it is not (a start on a full disk); null when it cannot be.
  HistoryDb* database() REQUIRES(mu);
  void setPath(std::string path) { path_ = std::move(path); }

  std::map<int64_t, SessionRow> pendingRows GUARDED_BY(mu);
  std::map<int64_t, std::string> pendingRecords GUARDED_BY(mu);
  std::string lastErr GUARDED_BY(mu);  // logged once until a write succeeds

 private:
  std::string path_;
};

// Opens the data folder's archive at start: one that cannot be opened as a database or fails its
// check is set aside as a broken machine file is (app/start_load.h) and a new one made, logged;
// a new one imports the user's saved tallies (never the automatic snapshots), dated by their
// saved time. Takes the save lock and the archive's own.
void openHistory(App& a) EXCLUDES(appLock);

// What the autosave writes of the sessions now.
ArchiveWork takeArchiveWorkLocked(App& a) REQUIRES(appLock);

// Writes the work and whatever an earlier write left, in one transaction. "" or the error (kept
// for the next call).
std::string writeArchive(App& a, ArchiveWork&& work) EXCLUDES(appLock);

// The session imported from the saved tally `title` when the archive was made, 0 when none was
// (a tally saved without a session loads into the row it was imported as). Takes the archive's lock.
int64_t importedSessionOf(App& a, const std::string& title) EXCLUDES(appLock);

// The machine (1...4) counting session id now, 0 when none does.
int machineOfSessionLocked(const App& a, int64_t id) REQUIRES(appLock);

}  // namespace kvr
