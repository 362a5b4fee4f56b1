/*
 * Caches a summary of each saved file in a JSON index, so that a listing opens only new or changed
 * files. listIndexed does the whole round: it loads the index, matches it against the folder,
 * reads what does not match, drops what is gone and writes the index back. For snapshots the
 * caller holds the index: putAuto records a file already written, pruneAuto removes the oldest,
 * and neither change lasts until save is called. As save rewrites the whole index, two overlapping
 * rounds would lose one side's entries.
 */
#include "files/tally_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "base/atomicfile.h"
#include "base/file_error.h"
#include "base/jsonio.h"

namespace kvr::tallies {

namespace {

// The largest index or tally file read (a machine file's own bound).
constexpr size_t kMaxRead = 64u << 20;

// Both values must be computed exactly as listSaves computes them. Otherwise an entry made by
// putAuto would not match at the next listing, and the snapshot would turn into a user's file.
struct FileVersion {
  int64_t size = 0;
  int64_t mtimeNs = 0;
};

// The size and modification time of a file that exists (any kind); false when nothing is there.
bool versionOf(const std::string& path, FileVersion& v) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  v.size = static_cast<int64_t>(st.st_size);
#if defined(__APPLE__)
  v.mtimeNs = static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
  v.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
  return true;
}

bool occupied(const std::string& path) {
  struct stat st {};
  // Links are not followed, so a folder or a dangling link makes a title taken too.
  return ::lstat(path.c_str(), &st) == 0;
}

IndexEntry readEntry(const std::string& savesDir, const fi& f, const IndexIo& io) {
  IndexEntry e;
  // Size and time come from the listing, before the read. If the file changes in between, the
  // entry describes the older version and the next listing reads it again.
  e.Size = f.Size;
  e.MtimeNs = f.mtimeNs;
  std::string err;
  std::string text = io.readFile(savePath(savesDir, f.Name), err);
  // An unreadable file still gets an entry, with zero counts, so it is not tried again until its
  // size or time changes.
  if (!err.empty()) return e;
  auto sum = io.summarize(text);
  if (sum.ok()) e.Sum = std::move(sum.value);
  return e;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const IndexEntry& e) {
  // The summary is written flat beside the file's own fields. decodeFields below must use the same
  // keys, or a value would not be read back.
  j = nlohmann::ordered_json{{"size", e.Size},
                             {"mtimeNs", e.MtimeNs},
                             {"auto", e.Auto},
                             {"m", e.Machine},
                             {"seq", e.Seq},
                             {"games", e.Sum.Games},
                             {"bigCount", e.Sum.BigCount},
                             {"regCount", e.Sum.RegCount},
                             {"diff", e.Sum.Diff},
                             {"machineName", e.Sum.MachineName}};
}

void decodeFields(jsonio::Decoder& d, IndexEntry& e) {
  d.field("size", e.Size).field("mtimeNs", e.MtimeNs).field("auto", e.Auto);
  d.field("m", e.Machine).field("seq", e.Seq);
  d.field("games", e.Sum.Games).field("bigCount", e.Sum.BigCount);
  d.field("regCount", e.Sum.RegCount).field("diff", e.Sum.Diff);
  d.field("machineName", e.Sum.MachineName);
}

void to_json(nlohmann::ordered_json& j, const TallyIndex& x) {
  j = nlohmann::ordered_json::object();
  j["seq"] = x.seq_;
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  for (const auto& [name, e] : x.files_) files[name] = e;
  j["files"] = std::move(files);
}

void decodeFields(jsonio::Decoder& d, TallyIndex& x) { d.field("seq", x.seq_).field("files", x.files_); }

void to_json(nlohmann::ordered_json& j, const ListedSave& s) {
  // Starting from the file's own object keeps name, time and size in front. The parentheses
  // matter: braces could wrap the object in an array.
  j = nlohmann::ordered_json(s.File);
  j["auto"] = s.Entry.Auto;
  j["games"] = s.Entry.Sum.Games;
  j["bigCount"] = s.Entry.Sum.BigCount;
  j["regCount"] = s.Entry.Sum.RegCount;
  j["diff"] = s.Entry.Sum.Diff;
  j["machineName"] = s.Entry.Sum.MachineName;
}

IndexIo defaultIndexIo(std::function<Result<TallySummary>(std::string_view text)> summarize) {
  IndexIo io;
  io.readFile = [](const std::string& path, std::string& err) { return readFile(path, err, kMaxRead); };
  io.summarize = std::move(summarize);
  return io;
}

TallyIndex TallyIndex::load(const std::string& savesDir) {
  TallyIndex x;
  std::string err;
  std::string text = readFile(savesDir + "/" + kIndexFile, err, kMaxRead);
  if (!err.empty()) return x;
  TallyIndex decoded;
  // A broken index only costs a re-reading of the files: start empty rather than half-decoded.
  if (!jsonio::decodeText(text, decoded).empty()) return x;
  return decoded;
}

std::string TallyIndex::save(const std::string& savesDir) const {
  return writeFileAtomic(savesDir + "/" + kIndexFile, jsonio::encode(nlohmann::ordered_json(*this)));
}

const IndexEntry* TallyIndex::match(const std::string& name, int64_t size, int64_t mtimeNs) const {
  auto it = files_.find(name);
  // The time is compared as well because a rewrite can leave the size as it was.
  if (it == files_.end() || it->second.Size != size || it->second.MtimeNs != mtimeNs) return nullptr;
  return &it->second;
}

std::string TallyIndex::putAuto(const std::string& name, int machine, TallySummary sum,
                                const std::string& savesDir) {
  FileVersion v;
  std::string path = savePath(savesDir, name);
  // errno still holds the reason stat failed, as nothing has run in between.
  if (!versionOf(path, v)) return fileErr(FileOp::Stat, path, errno);
  IndexEntry e;
  e.Size = v.size;
  e.MtimeNs = v.mtimeNs;
  e.Auto = true;
  e.Machine = machine;
  // The counter is first lifted to the highest number in use: with seq_ at 3 and an entry at 7,
  // the new snapshot gets 8 and still counts as the newest.
  for (const auto& [n, other] : files_) seq_ = std::max(seq_, other.Seq);
  e.Seq = ++seq_;
  e.Sum = std::move(sum);
  files_[name] = std::move(e);
  return "";
}

std::vector<ListedSave> listIndexed(const std::string& savesDir, const IndexIo& io,
                                    std::string& writeErr) {
  std::vector<fi> files = listSaves(savesDir);
  // The index is a file of the folder, not a tally.
  const std::string self = std::string(kIndexFile).substr(0, std::string(kIndexFile).size() - 5);
  std::erase_if(files, [&](const fi& f) { return f.Name == self; });
  TallyIndex idx = TallyIndex::load(savesDir);
  bool changed = false;
  std::vector<ListedSave> out;
  out.reserve(files.size());
  std::set<std::string> seen;
  for (auto& f : files) {
    seen.insert(f.Name);
    ListedSave s;
    if (const IndexEntry* e = idx.match(f.Name, f.Size, f.mtimeNs)) {
      s.Entry = *e;
    } else {
      s.Entry = readEntry(savesDir, f, io);  // new or changed: a user's file from now on
      idx.put(f.Name, s.Entry);
      changed = true;
    }
    // Moved only now, because the name is still needed for the lookup and the new entry above.
    s.File = std::move(f);
    out.push_back(std::move(s));
  }
  // Names are gathered first, since erasing from the map while looping over it would invalidate
  // the iterator.
  std::vector<std::string> gone;
  for (const auto& [name, e] : idx.entries()) {
    if (!seen.count(name)) gone.push_back(name);
  }
  for (const auto& name : gone) idx.drop(name);
  // A listing that found nothing new writes nothing and leaves writeErr as the caller passed it.
  if (changed || !gone.empty()) writeErr = idx.save(savesDir);
  return out;
}

std::string freeTitle(const std::string& savesDir, const std::string& base) {
  if (!occupied(savePath(savesDir, base))) return base;
  // Counting starts at 2: with "t" and "t-2" taken, the answer is "t-3". The title is not
  // reserved, so the file must be written before the next title is asked for.
  for (int n = 2;; n++) {
    std::string t = base + "-" + std::to_string(n);
    if (!occupied(savePath(savesDir, t))) return t;
  }
}

void pruneAuto(TallyIndex& idx, const std::string& savesDir, int machine, size_t keep) {
  std::vector<std::pair<int64_t, std::string>> autos;  // seq, name
  for (const auto& [name, e] : idx.entries()) {
    if (e.Auto && e.Machine == machine) autos.emplace_back(e.Seq, name);
  }
  if (autos.size() <= keep) return;
  // Pairs compare by their first member, so the lowest Seq, the oldest snapshot, comes first.
  std::sort(autos.begin(), autos.end());
  // With five snapshots and keep at 2, k runs over 0, 1 and 2, and the two newest stay.
  for (size_t k = 0; k + keep < autos.size(); k++) {
    const std::string& name = autos[k].second;
    // A copy, because the entry is erased from the map at the end of the round.
    const IndexEntry e = idx.entries().at(name);
    FileVersion v;
    std::string path = savePath(savesDir, name);
    if (versionOf(path, v) && v.size == e.Size && v.mtimeNs == e.MtimeNs) ::unlink(path.c_str());
    // The entry goes even when the file stays; the next listing then indexes that file as a user's
    // own.
    idx.drop(name);
  }
}

}  // namespace kvr::tallies
