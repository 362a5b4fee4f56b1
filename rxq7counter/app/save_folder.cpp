#include "app/save_folder.h"

#include "app/machine_save_file.h"
#include "base/atomicfile.h"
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
  std::string saves = dir_ + "/saves";
  assets::ensureDir(saves);
  return writeMachineBytes(tallies::savePath(saves, title), bytes);
}

}  // namespace kvr
