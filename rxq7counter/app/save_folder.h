// The files a save writes in the data folder: each machine's autosave file, the shared records and
// the saved tallies. App holds one, guarded by App::saveMu, so two saves never overlap on a file and
// a file is always written as of one encoding (take saveMu first, then the application lock for
// short spans to encode; write after releasing it):
//
//   MutexLock save(a.saveMu);
//   std::string bytes;
//   { AppLock lk(a.mu); bytes = encodeMachineFile(a.slot(0).machine()); }
//   std::string err = a.saves.writeTally("夕方", bytes);
//
// Automatic snapshots (app/clearing_snapshot.h) are saved tallies too, marked in the saves index
// (files/tally_index.h), which the folder keeps up to date with every file it writes:
//
//   std::string title = a.saves.snapshotTitle(1);         // 自動_1台目_20261018_223005
//   err = a.saves.writeSnapshot(title, 1, bytes, summary);  // written, indexed, old ones pruned
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clock.h"
#include "files/tally_index.h"

namespace kvr {

inline constexpr const char* kRecordsFile = "records.json";

class SaveFolder {
 public:
  SaveFolder() = default;
  explicit SaveFolder(std::string dataDir) : dir_(std::move(dataDir)) {}

  // Machine `number`'s autosave file (autosave/machine<number>.json). "" or the error text.
  [[nodiscard]] std::string writeMachine(int number, const std::string& bytes) const;
  // A fold (app/journal.h): the machine file written whole, then a fresh journal beside it that
  // extends it. "" or the first error; after an error the journal on disk extends an older file
  // (loading ignores it) or the new one with no entry, so every state of the pair loads.
  [[nodiscard]] std::string writeMachineFold(int number, const std::string& bytes) const;
  // Appends one journal entry (autosave/machine<number>.journal, which a fold made). "" or the
  // error text; a failed append is cut back off the file, so its entries stay whole.
  [[nodiscard]] std::string appendJournal(int number, std::string_view entry) const;
  // The records shared by every machine (records.json).
  [[nodiscard]] std::string writeRecords(const std::string& bytes) const;
  // A saved tally under a clean title (saves/<title>.json), the folder made when missing. It is
  // the user's from now on, whatever the file was before.
  [[nodiscard]] std::string writeTally(const std::string& title, const std::string& bytes) const;

  // The title of machine `number`'s automatic snapshot now: 自動_<number>台目_<YYYYMMDD_hhmmss>
  // on the folder's clock (local time), with -2, -3, ... when a file has that name.
  std::string snapshotTitle(int number) const;
  // Writes machine `number`'s record as the automatic snapshot `title` (a title of snapshotTitle,
  // or one this folder wrote before and is replacing), marks it in the index as the machine's
  // newest and removes its oldest beyond kKeepAutoSnapshots. "" or the writer's error text;
  // then no snapshot is left.
  [[nodiscard]] std::string writeSnapshot(const std::string& title, int number,
                                          const std::string& bytes, const tallies::TallySummary& sum) const;
  // The saved tallies newest first with their index entries (tallies::listIndexed).
  std::vector<tallies::ListedSave> listTallies(const tallies::IndexIo& io) const;
  std::string savesDir() const { return dir_ + "/saves"; }

  // The clock of the snapshots' titles (the wall clock unless a test sets a fixed day).
  void setClock(Clock c) { clock_ = std::move(c); }

 private:
  std::string dir_;
  Clock clock_;
};

}  // namespace kvr
