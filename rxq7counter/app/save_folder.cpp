/*
 * Writes the files of the data folder and reports a failure as text, with "" for success. Whole
 * files go through writeMachineBytes or writeFileAtomic, while journal entries are appended in
 * place and cut off again when the append fails. Saves under a title also update the saves index,
 * where automatic snapshots are marked for pruning. No lock is taken here: the caller keeps two
 * saves from overlapping.
 */
#include "app/save_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/journal.h"
#include "app/machine_save_file.h"
#include "base/atomicfile.h"
#include "base/file_error.h"
#include "base/plog.h"
#include "base/timetext.h"
#include "files/assets.h"
#include "files/tallies.h"

namespace kvr {

namespace {

// Writes all of bytes at the end of fd; false with errno set on the first failure.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Appends bytes to an existing regular file and flushes them; on a failure the file is cut back
// to its old length.
std::string appendWhole(const std::string& path, std::string_view bytes) {
  // Without O_CREAT a missing journal is an error rather than a new file with no header.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);  // a FIFO: no wait
  if (fd < 0) return fileErr(FileOp::Open, path, errno);
  struct stat st {};
  std::string err;
  if (::fstat(fd, &st) != 0) err = fileErr(FileOp::Stat, path, errno);
  else if (!S_ISREG(st.st_mode)) err = notRegularFileErr(path);
  if (!err.empty()) {
    ::close(fd);
    return err;
  }
  if (!writeAll(fd, bytes)) {
    // The text is built before ftruncate, which may change errno. The cut goes back to the size
    // read before the write, so nothing else may append meanwhile.
    err = fileErr(FileOp::Write, path, errno);
    (void)!::ftruncate(fd, st.st_size);
  } else if (::fdatasync(fd) != 0) {
    err = fileErr(FileOp::Flush, path, errno);
    (void)!::ftruncate(fd, st.st_size);
  }
  ::close(fd);
  return err;
}

std::string journalFile(const std::string& dir, int number) {
  return journalPathOf(machineFilePath(dir, number));
}

}  // namespace

std::string SaveFolder::writeMachine(int number, const std::string& bytes) const {
  return writeMachineBytes(machineFilePath(dir_, number), bytes);
}

std::string SaveFolder::writeMachineFold(int number, const std::string& bytes) const {
  // On a failure here the journal is left alone. Its new header is made from the same bytes as the
  // machine file, which ties the two together.
  if (std::string e = writeMachine(number, bytes); !e.empty()) return e;
  return writeFileAtomic(journalFile(dir_, number), journalHeader(bytes), 0644);
}

std::string SaveFolder::appendJournal(int number, std::string_view entry) const {
  return appendWhole(journalFile(dir_, number), entry);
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
    // The tally is already on disk, so a failed index write is logged and not returned.
    if (auto e = idx.save(saves); !e.empty()) plog("saves index: " + e);
  }
  return "";
}

std::string SaveFolder::snapshotTitle(int number) const {
  const int64_t now = clock_ ? clock_() : wallClockMs();
  std::string base = "自動_" + std::to_string(number) + "台目_" + localTimeText(now, TimeFmt::StampSec);
  // The title is found free but not claimed: the file appears only in writeSnapshot, so both calls
  // belong under one hold of the save lock.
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
    // The new snapshot is in the index by now, so pruning sees it, and one index save then records
    // both changes.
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
