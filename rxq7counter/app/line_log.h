// The recorded device lines of one machine, so a day can be counted again with other settings.
//
// Every line a board sends (serial or Bluetooth relay; never the demo's), with the commands and
// settings changes that shape the count, is appended with its receive time to
// "lines/machine<N>-<YYYY-MM-DD>.txt" below the data folder, in the form kvr-replay reads:
//
//   1767139200000 !baseline
//   1767139200000 !settings {"name":"台1",...}
//   1767139200000 !start
//   1767139200312 $CNT,12,500,320,0,0,0,0,1,0,0
//
// A file, and the first entry of each run of the core in it, begins with the machine's settings
// (and "!start" when it is counting), so a file replays on its own. Entries are buffered in
// memory and written every few seconds by the autosave task, outside the application lock:
//
//   log.add(now, "$CNT,...", header);          // under the lock (the slot does it)
//   auto batches = log.take();                 // under the lock
//   writeLineBatches(dir, number, batches);    // without it
//
// Files are owner-only, at most 64 MiB per machine and day, and kept for the last 7 days.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

inline constexpr const char* kLinesDir = "lines";
inline constexpr size_t kLineLogMaxDay = 64u << 20;
inline constexpr int kLineLogKeepDays = 7;
// Entries waiting for the writer beyond this are dropped (a writer that keeps failing).
inline constexpr size_t kLineLogMaxPending = 8u << 20;

class LineLog {
 public:
  // The entries of one day, ready to append to that day's file.
  struct Batch {
    std::string day;    // YYYY-MM-DD, local time
    std::string bytes;  // whole lines
    int64_t lastMs = 0; // time of its last entry
  };

  // Appends "<ms> <text>" for time ms (never earlier than the previous entry's). When this entry
  // opens a file, or is the first of this run of the core, the lines `header(ms)` gives (each
  // without its time) go first.
  void add(int64_t ms, std::string_view text, const std::function<std::vector<std::string>()>& header);
  // Adds an entry only when this run has already written to today's file: marks that matter
  // between lines (a dropped baseline) but should not open a file by themselves.
  void addIfOpen(int64_t ms, std::string_view text);
  // Takes what waits for the writer.
  std::vector<Batch> take();

 private:
  void append(int64_t ms, std::string_view text);

  std::vector<Batch> pending_;
  size_t pendingBytes_ = 0;
  std::string day_;      // the day of the last entry
  bool open_ = false;    // this run has written the header for day_
  int64_t lastMs_ = 0;
};

// The file of machine `number` for `day` below the data folder's lines folder.
std::string lineLogPath(const std::string& linesDir, int number, const std::string& day);

// Appends the batches to their files (created owner-only), stopping each day's file at
// kLineLogMaxDay on a line boundary, and removes this machine's files older than the last
// kLineLogKeepDays days (counted back from the newest batch's last entry). "" or the first error; a note about a
// file that reached its limit is returned in `note` the one time it happens.
[[nodiscard]] std::string writeLineBatches(const std::string& linesDir, int number,
                                           const std::vector<LineLog::Batch>& batches,
                                           std::string& note);

}  // namespace kvr
