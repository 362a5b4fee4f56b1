#include "app/save_folder.h"

#include <unistd.h>

#include "app/machine_save_file.h"
#include "base/atomicfile.h"
#include "base/plog.h"
#include "base/timetext.h"
#include "files/assets.h"
#include "files/tallies.h"

namespace kvr {

std::string SaveFolder::writeMachine(int number, const std::string& bytes) const {
  return writeMachineBytes(machineFilePath(dir_, number), bytes);
}

std::string SaveFolder::writeRecords(const std::string& bytes) const {
  return writeFileAtomic(dir_ + "/" + kRecordsFile, bytes, 0644);
}

std::string SaveFolder::writeTally(const std::string& title, const std::string& bytes) const {
  std::string saves = savesDir();
  assets::ensureDir(saves);
  std::string err = writeMachineBytes(tallies::savePath(saves, title), bytes);
  if (!err.empty()) return err;
  // An automatic snapshot overwritten by a user's save is the user's: never pruned.
  auto idx = tallies::TallyIndex::load(saves);
  if (idx.entries().count(title)) {
    idx.drop(title);
    if (auto e = idx.save(saves); !e.empty()) plog("saves index: " + e);
  }
  return "";
}

std::string SaveFolder::snapshotTitle(int number) const {
  const int64_t now = clock_ ? clock_() : wallClockMs();
  std::string base = "自動_" + std::to_string(number) + "台目_" + localTimeText(now, TimeFmt::StampSec);
  return tallies::freeTitle(savesDir(), base);
}

std::string SaveFolder::writeSnapshot(const std::string& title, int number, const std::string& bytes,
                                      const tallies::TallySummary& sum) const {
  std::string saves = savesDir();
  assets::ensureDir(saves);
  std::string path = tallies::savePath(saves, title);
  if (auto err = writeMachineBytes(path, bytes); !err.empty()) return err;
  auto idx = tallies::TallyIndex::load(saves);
  std::string err = idx.putAuto(title, number, sum, saves);
  if (err.empty()) {
    tallies::pruneAuto(idx, saves, number, tallies::kKeepAutoSnapshots);
    err = idx.save(saves);
  }
  // Unmarked it would stay for ever as if it were the user's.
  if (!err.empty()) ::unlink(path.c_str());
  return err;
}

std::vector<tallies::ListedSave> SaveFolder::listTallies(const tallies::IndexIo& io) const {
  std::string writeErr;
  auto list = tallies::listIndexed(savesDir(), io, writeErr);
  if (!writeErr.empty()) plog("saves index: " + writeErr);
  return list;
}

}  // namespace kvr
