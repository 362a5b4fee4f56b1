// The index of the saved tallies, kept beside them in saves/.index.json: for each file, keyed by
// its name, size and modification time, whether it is an automatic snapshot (and of which machine,
// in which order) and a summary of its counts for the list. A listing reads only the files the
// index has not seen as they are now; an automatic snapshot is known only from its entry, never
// from its name, so a user's file named like one is never pruned.
//
//   tallies::IndexIo io = tallies::defaultIndexIo(summarizeTally);  // the summary comes from above
//   std::string writeErr;
//   auto list = tallies::listIndexed(savesDir, io, writeErr);       // newest first, summaries in
//
//   auto idx = tallies::TallyIndex::load(savesDir);                 // a snapshot just written:
//   idx.putAuto(name, 1, summary, savesDir);
//   tallies::pruneAuto(idx, savesDir, 1, tallies::kKeepAutoSnapshots);
//   std::string err = idx.save(savesDir);
//
// Not thread-safe: the application calls these under its save lock (app/save_folder.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "files/tallies.h"

namespace kvr::jsonio {
class Decoder;
}

namespace kvr::tallies {

inline constexpr const char* kIndexFile = ".index.json";
// Automatic snapshots kept per machine; older ones are removed.
inline constexpr size_t kKeepAutoSnapshots = 50;

// What the list shows of a tally's counts.
struct TallySummary {
  int64_t Games = 0;
  int64_t BigCount = 0;
  int64_t RegCount = 0;
  int64_t Diff = 0;  // medals out - in, as the statistics show it
  std::string MachineName;
};

// One file's entry. Size and MtimeNs say which version of the file it describes.
struct IndexEntry {
  int64_t Size = 0;
  int64_t MtimeNs = 0;
  bool Auto = false;   // an automatic snapshot
  int64_t Machine = 0;  // automatic snapshots: the machine (1...4)
  int64_t Seq = 0;      // automatic snapshots: raised by each one, so the newest is the highest
  TallySummary Sum;
};

void to_json(nlohmann::ordered_json& j, const IndexEntry& e);
void decodeFields(jsonio::Decoder& d, IndexEntry& e);

// How the index reads a file it has not seen: a seam, so tests count what a listing opens.
struct IndexIo {
  // The whole file at path; err set when it cannot be read.
  std::function<std::string(const std::string& path, std::string& err)> readFile;
  // The summary of a file's text (a file that is not a tally fails: it is listed with zeros).
  std::function<Result<TallySummary>(std::string_view text)> summarize;
};

// Files read with base/atomicfile's readFile (bounded like a machine file), summarised by summarize.
IndexIo defaultIndexIo(std::function<Result<TallySummary>(std::string_view text)> summarize);

class TallyIndex {
 public:
  // The index of savesDir; a missing or unreadable index is an empty one (files are re-read).
  static TallyIndex load(const std::string& savesDir);
  // Writes the index through the atomic writer. "" or the error text.
  [[nodiscard]] std::string save(const std::string& savesDir) const;

  // The entry of name when it describes the file as it is (size and modification time), else null.
  const IndexEntry* match(const std::string& name, int64_t size, int64_t mtimeNs) const;
  const std::map<std::string, IndexEntry>& entries() const { return files_; }
  void put(const std::string& name, IndexEntry e) { files_[name] = std::move(e); }
  void drop(const std::string& name) { files_.erase(name); }
  // Marks the file just written as name an automatic snapshot of machine, the newest one; its
  // size and time are read from the folder. "" or the error text (the file cannot be seen).
  [[nodiscard]] std::string putAuto(const std::string& name, int machine, TallySummary sum,
                                    const std::string& savesDir);

 private:
  int64_t seq_ = 0;  // the highest Seq given
  std::map<std::string, IndexEntry> files_;
  friend void to_json(nlohmann::ordered_json& j, const TallyIndex& x);
  friend void decodeFields(jsonio::Decoder& d, TallyIndex& x);
};

// A listed file with its entry.
struct ListedSave {
  fi File;
  IndexEntry Entry;
};

// name, time and size as listSaves gives them, then auto, games, bigCount, regCount, diff and
// machineName.
void to_json(nlohmann::ordered_json& j, const ListedSave& s);

// The saved files as listSaves lists them, each with its entry: a file without an entry matching
// its size and modification time is read once through io and indexed as a user's file; entries of
// files that are gone are dropped. The index is written when it changed; a failure to write it is
// put in writeErr and the list is answered all the same.
std::vector<ListedSave> listIndexed(const std::string& savesDir, const IndexIo& io,
                                    std::string& writeErr);

// base when no file of that name is in savesDir, else the first free of base-2, base-3, ...
std::string freeTitle(const std::string& savesDir, const std::string& base);

// Removes machine's oldest automatic snapshots beyond keep, file and entry. A file that no longer
// is the version its entry describes was written by someone else: it stays, and its entry goes.
void pruneAuto(TallyIndex& idx, const std::string& savesDir, int machine, size_t keep);

}  // namespace kvr::tallies
