/*
 * Restores the configuration, machines and records at start-up. Each loader leaves its object
 * untouched when the file is missing, and checks or decodes the text before it changes that
 * object. A file that fails is moved aside under a new name in the same folder and logged, so
 * start-up goes on with what the object already held.
 */
#include "app/start_load.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/journal.h"
#include "app/machine_save_file.h"
#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/plog.h"
#include "base/timetext.h"

namespace kvr {

namespace {

constexpr int kMaxAttempts = 100;

bool exists(const std::string& path) {
  struct stat st {};
  // Only ENOENT means missing. Another error, or a dangling symbolic link, counts as present, so
  // the loaders report it and setAsideBroken does not take that name.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Sets an unusable file aside and tells the log which, why and where to.
void reportBroken(const std::string& path, const std::string& why, int64_t nowMs) {
  std::string err;
  std::string moved = setAsideBroken(path, nowMs, err);
  if (!moved.empty()) {
    plog("読み込めないファイルを退避しました: " + path + " (" + why + ") → " + moved);
  } else {
    plog("読み込めないファイルを退避できません: " + path + " (" + why + "): " + err);
  }
}

}  // namespace

std::string brokenName(const std::string& path, int64_t nowMs, int attempt) {
  size_t slash = path.rfind('/');
  size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  std::string stem = path, ext;
  // The dot must come after the name's first character: ".conf" and "/a.b/m1" have no extension.
  // "/d/m1.json" becomes "/d/m1.broken-STAMP.json", and attempt 2 puts "-2" before ".json".
  if (dot != std::string::npos && dot > nameAt) {
    stem = path.substr(0, dot);
    ext = path.substr(dot);
  }
  std::string out = stem + ".broken-" + localTimeText(nowMs, TimeFmt::StampSec);
  if (attempt > 1) out += "-" + std::to_string(attempt);
  return out + ext;
}

std::string setAsideBroken(const std::string& path, int64_t nowMs, std::string& err) {
  err.clear();
  for (int attempt = 1; attempt <= kMaxAttempts; attempt++) {
    std::string target = brokenName(path, nowMs, attempt);
    // A hard link fails rather than replace what is there; the old name goes only afterwards.
    if (::link(path.c_str(), target.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0) {
        // The text is built before the new link is removed, because that call may overwrite errno.
        // Removing it leaves the file under its old name alone.
        err = "cannot remove " + path + ": " + std::strerror(errno);
        ::unlink(target.c_str());
        return "";
      }
      return target;
    }
    // Another file set aside in the same second has this name; the next attempt changes the
    // suffix.
    if (errno == EEXIST) continue;
    if (errno == ENOENT) {
      err = "cannot rename " + path + ": " + std::strerror(errno);
      return "";
    }
    // A file system without hard links: a rename onto a name that is not there.
    if (exists(target)) continue;
    if (::rename(path.c_str(), target.c_str()) == 0) return target;
    err = "cannot rename " + path + ": " + std::strerror(errno);
    return "";
  }
  err = "cannot rename " + path + ": every name is taken";
  return "";
}

void loadConfigAtStart(Config& c, const std::string& path, int64_t nowMs) {
  if (!exists(path)) return;
  std::string err;
  std::string text = readFile(path, err, kMaxConfigFile);
  if (!err.empty()) return reportBroken(path, err, nowMs);
  // Syntax and top-level type are checked before c is touched, so a broken file leaves it as it
  // was.
  auto parsed = jsonio::parse(text);
  if (!parsed.ok()) return reportBroken(path, parsed.err, nowMs);
  if (!parsed.value.is_object()) return reportBroken(path, "not a JSON object", nowMs);
  loadConfigText(text, c);
}

void loadMachineAtStart(Machine& m, const std::string& path, int64_t nowMs) {
  if (!exists(path)) return;
  std::string err;
  std::string text = readFile(path, err, kMaxMachineFile);
  auto f = err.empty() ? decodeMachineFile(text) : Result<machineFile>::fail(err);
  if (!f.ok()) return reportBroken(path, f.err, nowMs);
  // The journal's entries on top: a missing or unreadable one, or one of an older fold, adds none.
  std::string journal = readFile(journalPathOf(path), err, kMaxMachineFile);
  if (err.empty()) applyJournal(f.value.St, text, journal);
  // True restores the saved running flag as well; Slot::load passes false to keep the current one.
  installMachineFile(m, std::move(f.value), true);
}

void loadRecordsAtStart(Records& rec, const std::string& path, int64_t nowMs) {
  if (!exists(path)) return;
  std::string err;
  std::string text = readFile(path, err, kMaxRecordsFile);
  Records r;
  if (err.empty()) err = jsonio::decodeText(text, r);
  if (!err.empty()) return reportBroken(path, err, nowMs);
  // Only this field is taken over, so the rest of rec, its Dirty flag included, stays as it was.
  rec.RenDiffMax = std::move(r.RenDiffMax);
}

}  // namespace kvr
