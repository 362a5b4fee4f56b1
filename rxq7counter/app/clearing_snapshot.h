// Clearing actions keep what they clear. Before a machine's counts are cleared or replaced (the
// reset commands, a load), its record as it stands is written as an automatic snapshot, a saved
// tally like any other (app/save_folder.h); when that cannot be written the action does not run.
// The last one of this run can be undone once: the machine goes back to the snapshot, after its
// record then was kept in a snapshot of its own.
//
//   auto snap = clearWithSnapshot(a, 0, [&](Slot& s) REQUIRES(appLock) { s.runCommand(cmd); });
//   if (!snap.ok()) return httpErr(c.res, snap.err);   // nothing changed
//   auto u = undoClearing(a, 0);                       // u.value.undone, u.value.snapshot
//
// Both take the save lock for the whole action, then the application lock for the short spans
// that encode and change the machine; the files are written between them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/app_lock.h"
#include "base/result.h"

namespace kvr {

struct App;
class Slot;

inline constexpr std::string_view kNothingToUndo = "元に戻せる操作がありません";

// How often a record that changed while its snapshot was written is written again before the
// action runs anyway (a busy board never holds a reset off).
inline constexpr int kSnapshotTries = 3;

// Writes machine i's record (0...3) as an automatic snapshot, then runs act on its slot under the
// application lock and remembers the snapshot for undo. The value is the snapshot's title; when
// it cannot be written act does not run, and the error is the writer's.
Result<std::string> clearWithSnapshot(App& a, int i, const std::function<void(Slot&)>& act)
    EXCLUDES(appLock);

struct Undone {
  std::string undone;    // the snapshot restored
  std::string snapshot;  // the one taken of the record it replaced
};

// Puts machine i back as it was before its last clearing action of this run, as a load does (the
// running flag stays), once. kNothingToUndo when there is none; a snapshot that cannot be read or
// written changes nothing either.
Result<Undone> undoClearing(App& a, int i) EXCLUDES(appLock);

}  // namespace kvr
