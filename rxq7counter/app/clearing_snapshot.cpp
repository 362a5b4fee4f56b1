#include "app/clearing_snapshot.h"

#include "app/app.h"
#include "app/tally_summary.h"
#include "files/tallies.h"

namespace kvr {

namespace {

// Writes slot i's record as an automatic snapshot and runs act under the application lock once
// the record is the one written (or after kSnapshotTries writes); act learns the snapshot's title,
// which is also the value.
using SnapshotAct = std::function<void(Slot&, const std::string& title)>;
Result<std::string> snapshotThen(App& a, int i, const SnapshotAct& act)
    REQUIRES(a.saveMu) EXCLUDES(appLock) {
  Slot& s = a.slot(i);
  std::string title;
  for (int attempt = 1;; attempt++) {
    std::string bytes;
    TallySummary sum;
    int64_t ver = 0;
    {
      AppLock lk(a.mu);
      bytes = encodeMachineFile(s.machine());
      sum = tallySummaryOf(s.Set, s.St);
      ver = s.recordVer();
    }
    if (title.empty()) title = a.saves.snapshotTitle(s.number());
    if (auto err = a.saves.writeSnapshot(title, s.number(), bytes, sum); !err.empty()) {
      return Result<std::string>::fail(err);
    }
    AppLock lk(a.mu);
    if (s.recordVer() == ver || attempt == kSnapshotTries) {
      act(s, title);
      return Result<std::string>{title, ""};
    }
  }
}

}  // namespace

Result<std::string> clearWithSnapshot(App& a, int i, const std::function<void(Slot&)>& act) {
  MutexLock save(a.saveMu);
  return snapshotThen(a, i, [&](Slot& s, const std::string& title) REQUIRES(appLock) {
    act(s);
    s.setUndoTitle(title);
  });
}

Result<Undone> undoClearing(App& a, int i) {
  using R = Result<Undone>;
  MutexLock save(a.saveMu);
  Slot& s = a.slot(i);
  std::string title;
  {
    AppLock lk(a.mu);
    title = s.undoTitle();
  }
  if (title.empty()) return R::fail(std::string(kNothingToUndo));
  auto f = readMachineFile(tallies::savePath(a.saves.savesDir(), title));
  if (!f.ok()) return R::fail(std::string(tallies::kCannotLoad) + f.err);
  auto snap = snapshotThen(a, i, [&](Slot& sl, const std::string&) REQUIRES(appLock) {
    sl.load(std::move(f.value));
    sl.setUndoTitle("");
  });
  if (!snap.ok()) return R::fail(snap.err);
  return R{Undone{title, snap.value}, ""};
}

}  // namespace kvr
