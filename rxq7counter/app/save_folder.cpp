#include "app/save_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/journal.h"
#include "app/machine_save_file.h"
#include "base/atomicfile.h"
#include "files/assets.h"
#include "files/tallies.h"

namespace kvr {

namespace {

std::string sysErr(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes all of bytes at the end of fd; false with errno set on the first failure.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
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
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return sysErr("cannot open", path);
  struct stat st {};
  std::string err;
  if (::fstat(fd, &st) != 0) err = sysErr("cannot stat", path);
  else if (!S_ISREG(st.st_mode)) err = "not a regular file: " + path;
  if (!err.empty()) {
    ::close(fd);
    return err;
  }
  if (!writeAll(fd, bytes)) {
    err = sysErr("cannot write", path);
    (void)!::ftruncate(fd, st.st_size);
  } else if (::fdatasync(fd) != 0) {
    err = sysErr("cannot flush", path);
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
  std::string saves = dir_ + "/saves";
  assets::ensureDir(saves);
  return writeMachineBytes(tallies::savePath(saves, title), bytes);
}

}  // namespace kvr
