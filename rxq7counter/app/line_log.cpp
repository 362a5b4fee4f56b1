/*
 * Buffers timestamped lines in memory by local day and appends them to one file per machine and
 * day. LineLog::add fills the current batch, putting the header first when a day or run begins;
 * take hands the batches over, and writeLineBatches writes them without touching the LineLog, then
 * deletes files that are too old.
 */
#include "app/line_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/timetext.h"

namespace kvr {

namespace {

constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

std::string dayOf(int64_t ms) { return localTimeText(ms, TimeFmt::DateTime).substr(0, 10); }

std::string errnoText(const std::string& what, int e) { return what + ": " + std::strerror(e); }

// "machine<N>-YYYY-MM-DD.txt" → "YYYY-MM-DD", or "" for any other name.
std::string dayOfName(const std::string& name, int number) {
  const std::string prefix = "machine" + std::to_string(number) + "-";
  // 14 is the ten-character day plus ".txt". The dash in the prefix keeps machine 1 from matching
  // the files of machine 12.
  if (name.size() != prefix.size() + 14 || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - 4, 4, ".txt") != 0) {
    return "";
  }
  return name.substr(prefix.size(), 10);
}

// Appends bytes to path, cut at the last line end that keeps the file within the daily limit.
std::string appendCapped(const std::string& path, std::string_view bytes, std::string& note) {
  // Non-blocking, so a FIFO in the file's place cannot hold the autosave task at the open; only a
  // regular file is appended to.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return errnoText(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return errnoText(path, e);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file: " + path;
  }
  const size_t have = static_cast<size_t>(st.st_size);
  if (have >= kLineLogMaxDay) {
    ::close(fd);
    return "";
  }
  std::string_view out = bytes;
  if (have + out.size() > kLineLogMaxDay) {
    size_t room = kLineLogMaxDay - have;
    // The search starts at the last byte that fits. With room for 8 bytes and line ends at indexes
    // 3 and 9, it finds 3 and keeps 4 bytes; with no line end in reach, nothing is written.
    size_t end = out.rfind('\n', room == 0 ? 0 : room - 1);
    out = end == std::string_view::npos ? std::string_view() : out.substr(0, end + 1);
    note = path + ": 1日分の記録の上限に達しました（これより後の行は記録しません）";
  }
  // write may take only part of the bytes, so the loop goes on with the rest.
  while (!out.empty()) {
    ssize_t k = ::write(fd, out.data(), out.size());
    if (k < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return errnoText(path, e);
    }
    out.remove_prefix(static_cast<size_t>(k));
  }
  if (::close(fd) != 0) return errnoText(path, errno);
  return "";
}

void pruneOldDays(const std::string& dir, int number, const std::string& oldestKept) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> old;
  while (dirent* e = ::readdir(d)) {
    std::string day = dayOfName(e->d_name, number);
    // Days written as YYYY-MM-DD sort as text in date order.
    if (!day.empty() && day < oldestKept) old.push_back(dir + "/" + e->d_name);
  }
  ::closedir(d);
  for (const auto& p : old) ::unlink(p.c_str());
}

}  // namespace

std::string lineLogPath(const std::string& linesDir, int number, const std::string& day) {
  return linesDir + "/machine" + std::to_string(number) + "-" + day + ".txt";
}

void LineLog::append(int64_t ms, std::string_view text) {
  std::string line = std::to_string(ms);
  line += ' ';
  line += text;
  line += '\n';
  // A full buffer drops the entry whole, so a batch never holds part of a line.
  if (pendingBytes_ + line.size() > kLineLogMaxPending) return;
  pendingBytes_ += line.size();
  pending_.back().bytes += line;
  pending_.back().lastMs = ms;
}

void LineLog::add(int64_t ms, std::string_view text,
                  const std::function<std::vector<std::string>()>& header) {
  if (ms < lastMs_) ms = lastMs_;  // a replay needs times that never go back
  lastMs_ = ms;
  std::string day = dayOf(ms);
  // After take the buffer is empty, so the same day gets a new batch, but open_ stays set and the
  // header is not repeated. Only a change of day clears it.
  if (day != day_ || pending_.empty() || pending_.back().day != day) {
    if (day != day_) open_ = false;
    day_ = day;
    pending_.push_back(Batch{day, "", ms});
  }
  if (!open_) {
    open_ = true;
    for (const auto& h : header()) append(ms, h);
  }
  append(ms, text);
}

void LineLog::addIfOpen(int64_t ms, std::string_view text) {
  if (!open_) return;
  add(ms, text, [] { return std::vector<std::string>{}; });
}

std::vector<LineLog::Batch> LineLog::take() {
  std::vector<Batch> out;
  out.swap(pending_);
  pendingBytes_ = 0;
  return out;
}

std::string writeLineBatches(const std::string& linesDir, int number,
                             const std::vector<LineLog::Batch>& batches, std::string& note) {
  if (batches.empty()) return "";
  ::mkdir(linesDir.c_str(), 0700);
  std::string first;
  int64_t newest = 0;
  for (const auto& b : batches) {
    newest = std::max(newest, b.lastMs);
    if (b.bytes.empty()) continue;
    std::string e = appendCapped(lineLogPath(linesDir, number, b.day), b.bytes, note);
    // Keeps the first error while the remaining batches are still tried.
    if (!e.empty() && first.empty()) first = e;
  }
  // The newest day counts as one of the seven: with a last entry on the 10th, files from the 4th
  // on stay and the 3rd goes.
  pruneOldDays(linesDir, number, dayOf(newest - (kLineLogKeepDays - 1) * kDayMs));
  return first;
}

}  // namespace kvr
