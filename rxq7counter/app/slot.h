// One machine slot: the counting engine of one machine, its link state, its change counters and
// its save state, and the only door through which the machine changes.
//
// Every operation that changes the machine records by itself the two facts the rest of the core
// asks about:
//   unsaved  the machine holds data not yet in its file (drives the 3 s autosave);
//   ver      raised by each announcement, what the event streams compare with what they sent.
// A counter line or a command is always announced (a stopped machine's raw counters and pin lamps
// move too); the tick is announced only when it changed something.
//
// The slot has no lock of its own: in the core every call is made holding the application lock
// (App::mu), as for the engine itself. Announcements go to a ChangeSink: the application queues the
// events for the streams and wakes them; the replay tool collects them.
//
//   Slot& s = app.slot(0);                      // under the application lock
//   s.HandleLine("$CNT,1,100,20,0,0,0,0");      // counted, unsaved, announced
//   s.St.In;                                    // state, settings and raw sample read directly
//   if (auto job = s.saveJob(nowMs)) { ... write job->encode() outside the lock ...; s.saved(job->ver); }
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/config.h"
#include "app/journal.h"
#include "app/line_log.h"
#include "app/machine_save_file.h"
#include "base/app_lock.h"
#include "engine/machine.h"
#include "rank/state.h"

namespace kvr {

struct Conn;

// Where a slot's announcements go.
class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  // Machine `number` (1...kMachines) changed; `events` are what it emitted since its last
  // announcement (the sink may move them away).
  virtual void machineChanged(int number, std::vector<Event>& events) = 0;
};

// The shared records of all slots and a counter raised whenever an announcement finds them
// changed, so a save clears their unsaved flag only when nothing changed while it was written.
struct RecordBook {
  Records rec;
  int64_t ver = 0;
};

// A machine command of /api/cmd and of the replay tool.
struct MachineCmd {
  std::string Cmd;  // start, stop, toggle, reset, resetKeepCycle, countdownReset
  bool ClearRec = false;
  bool KeepCycle = false;
  bool KeepTenjo = false;
};


class Slot {
  int number_;
  std::unique_ptr<Machine> m_ PT_GUARDED_BY(appLock);  // before the references bound to it

 public:
  // Machine `number`, fresh, on the wall clock, sharing `book`'s records; announces to `sink`.
  Slot(int number, RecordBook* book, ChangeSink* sink);
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  int number() const { return number_; }
  int index() const { return number_ - 1; }

  // Read access to the engine.
  const Machine& machine() const REQUIRES(appLock) { return *m_; }
  const Settings& Set;
  const State& St;
  const kvr::Raw& Raw;

  // The link state of this machine (link/conn.h); created with the slot, never replaced.
  Conn& conn() REQUIRES(appLock) { return *conn_; }
  const Conn& conn() const REQUIRES(appLock) { return *conn_; }
  const std::shared_ptr<Conn>& connRef() const REQUIRES(appLock) { return conn_; }

  // The ranking state of this machine (rank/state.h).
  RankState& rank() REQUIRES(appLock) { return rank_; }
  const RankState& rank() const REQUIRES(appLock) { return rank_; }

  // --- change facts
  int64_t ver() const REQUIRES(appLock) { return ver_; }
  bool unsaved() const REQUIRES(appLock) { return unsaved_; }

  // --- operations; each marks what it changed as unsaved and announces the machine
  // A device line (every link and the replay tool deliver through here).
  void HandleLine(std::string_view line) REQUIRES(appLock);
  // The 250 ms tick: closes games and bonuses by time; announced only when it changed something.
  void Tick() REQUIRES(appLock);
  // A machine command; false (nothing done) for a name it does not know.
  bool runCommand(const MachineCmd& c) REQUIRES(appLock);
  void Start() REQUIRES(appLock);
  void Stop() REQUIRES(appLock);
  // A fresh day: empty state, new epoch, countdowns from the settings.
  void Reset() REQUIRES(appLock);
  // Decodes a settings body (complete or partial) onto a copy of the settings, normalises it and
  // installs it; changed countdowns restart every class's countdown. The decoder's error leaves
  // the machine as it was.
  [[nodiscard]] std::string applySettingsBody(std::string_view body) REQUIRES(appLock);
  // Edits the settings with `edit` (which keeps them normalised); restartCountdowns restarts the
  // countdowns and the game countdown (a preset of another model).
  void editSettings(const std::function<void(Settings&)>& edit, bool restartCountdowns)
      REQUIRES(appLock);
  // Installs a decoded machine file (a saved tally, read and decoded without the lock); the
  // running flag stays as it is.
  void load(machineFile&& f) REQUIRES(appLock);
  // Start-up: the machine file at path, running flag included (a missing file leaves the machine
  // fresh; a broken one too, after it was set aside: app/start_load.h); what is loaded is not
  // unsaved.
  void loadAtStart(const std::string& path) REQUIRES(appLock);

  // --- link side (not saved, not announced: the link wakes the streams itself)
  // Forgets the device baseline: the next counter line only sets a new one.
  void dropBaseline() REQUIRES(appLock);

  // --- recorded lines: from now on the board's lines and the commands and settings changes are
  // kept for re-counting (app/line_log.h); the demo's lines never are.
  void recordLines() REQUIRES(appLock);
  // What waits to be written (the autosave task writes it without the lock).
  std::vector<LineLog::Batch> takeRecordedLines() REQUIRES(appLock);
  // The clock the machine counts on (the demo simulator's, or the wall clock).
  void setClock(Clock c) REQUIRES(appLock);

  // --- reading that updates caches
  kvr::Stats Stats() REQUIRES(appLock) { return m_->Stats(); }

  // --- saving: a fold writes the machine file whole and starts its journal afresh; between folds
  // a save appends one journal entry of what changed (app/journal.h)
  struct SaveJob {
    bool fold = false;
    std::string bytes;  // the journal entry; for a fold, empty (encode() makes the machine file)
    Settings set;       // for a fold: copies of the settings and state, encoded without the lock
    State st;
    int64_t ver = 0;    // the save counter it was made at
    // What to write: the entry, or the machine file (the encoding of a fold, without the lock).
    std::string encode() const { return fold ? encodeMachineRecord(set, st) : bytes; }
  };
  // What to write when the machine is unsaved: a fold when `fold` is asked for, when the journal
  // cannot take the change (a reset, a load, other settings, a list that did not only grow, a
  // failed save), or when foldDue says so for the time on steadyMs since the last fold, the
  // entries since and the last fold's size (foldWritten); else one entry.
  // The journal position moves on as if the job were written (saveFailed() takes it back).
  std::optional<SaveJob> saveJob(int64_t steadyMs = 0, bool fold = false) REQUIRES(appLock);
  // The job made at save counter `ver` was written: no longer unsaved unless it changed since.
  void saved(int64_t ver) REQUIRES(appLock);
  // The fold just made was written, `bytes` long: the size the journal is weighed against.
  void foldWritten(size_t bytes) REQUIRES(appLock) { foldBytes_ = bytes; }
  // The last job could not be written: the machine stays unsaved and its next save is a fold.
  void saveFailed() REQUIRES(appLock) { journal_.valid = false; }
  // Marks the machine unsaved without a change (shutdown writes every machine).
  void markUnsaved() REQUIRES(appLock) { unsaved_ = true; }
  // Raised by every change of what the machine file holds: a record encoded at one value is the
  // machine as it stands while the value stays.
  int64_t recordVer() const REQUIRES(appLock) { return saveVer_; }

  // --- undo (app/clearing_snapshot.h): the automatic snapshot taken before the last clearing
  // action of this run, "" when there is none or it was undone.
  const std::string& undoTitle() const REQUIRES(appLock) { return undoTitle_; }
  void setUndoTitle(std::string title) REQUIRES(appLock) { undoTitle_ = std::move(title); }

  // --- the archive's session (app/history.h): the first count on a record without a session
  // opens one (never the demo's counts); a reset or a load ends it, keeping the record it ended.
  struct EndedSession {
    Settings set;
    State st;  // st.Session is the session ended
    int64_t endedMs = 0;
  };
  int64_t session() const REQUIRES(appLock) { return m_->St.Session; }
  // From now on counts open sessions (the core's slots; a replay's never do).
  void keepSessions() REQUIRES(appLock) { keepSessions_ = true; }
  // The sessions ended since the last call (the autosave writes them).
  std::vector<EndedSession> takeEndedSessions() REQUIRES(appLock) { return std::move(ended_); }

  // Announces the machine: raises ver, updates the records, hands the new events to the sink.
  // The operations above call it; an endpoint calls it for a command that changed only the link.
  void changedLocked() REQUIRES(appLock);

 private:
  // Takes the engine's change flag: what it changed is unsaved.
  void absorb() REQUIRES(appLock);
  // Keeps an entry for re-counting (a board's line or a command), unless the demo feeds us.
  void record(std::string_view text) REQUIRES(appLock);
  void recordSettings() REQUIRES(appLock);
  // Keeps the open session's record before a reset or load replaces it.
  void endSession() REQUIRES(appLock);
  // Opens a session when the machine counted since the last change and has none.
  void openSessionIfCounted() REQUIRES(appLock);
  void markCounts() REQUIRES(appLock);

  std::shared_ptr<Conn> conn_;  // reached through conn(), which needs the lock
  RecordBook* book_ PT_GUARDED_BY(appLock);
  ChangeSink* sink_;
  int64_t ver_ GUARDED_BY(appLock) = 0;
  int64_t saveVer_ GUARDED_BY(appLock) = 0;  // raised by every change that makes it unsaved
  bool unsaved_ GUARDED_BY(appLock) = false;
  JournalMark journal_ GUARDED_BY(appLock);        // how far the journal on disk goes
  int64_t lastFoldMs_ GUARDED_BY(appLock) = 0;     // steadyMs of the last fold
  size_t journalBytes_ GUARDED_BY(appLock) = 0;    // entries made since the last fold
  size_t foldBytes_ GUARDED_BY(appLock) = 0;       // the last fold written, 0 when not known
  RankState rank_ GUARDED_BY(appLock);
  std::unique_ptr<LineLog> log_ PT_GUARDED_BY(appLock);  // none: nothing is recorded
  std::string undoTitle_ GUARDED_BY(appLock);
  std::vector<EndedSession> ended_ GUARDED_BY(appLock);
  bool keepSessions_ GUARDED_BY(appLock) = false;
  int64_t lastSession_ GUARDED_BY(appLock) = 0;  // the last id this slot gave
  std::array<int64_t, 3> counts_ GUARDED_BY(appLock){};  // games, in, out at the last change
};

}  // namespace kvr
