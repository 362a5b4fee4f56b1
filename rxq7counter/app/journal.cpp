/*
 * Turns what changed in a State into hashed JSON lines and replays such lines onto a decoded
 * machine file. journalEntry compares the State with a JournalMark, writes the scalars and each
 * list's tail, and advances the mark; applyJournal checks the header, then each line in turn. Both
 * sides share one hash and a sequence that starts at 1 after a fold.
 */
#include "app/journal.h"

#include <cstdio>
#include <vector>

#include "base/jsonio.h"

namespace kvr {

namespace {

// 64-bit FNV-1a; the multiplication is meant to wrap. Its values are stored on disk, so changing
// it makes existing journals unreadable.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex16(uint64_t v) {
  // Sixteen digits and the NUL; entryJson relies on this width to find the space at index 16.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

bool samePoint(const Point& a, const Point& b) {
  return a.G == b.G && a.D == b.D && a.K == b.K && a.P == b.P;
}

bool sameBonus(const Bonus& a, const Bonus& b) {
  return nlohmann::ordered_json(a) == nlohmann::ordered_json(b);
}

// Where an entry continues a list written up to `len` whose last element was `last`.
template <class T, class Same>
size_t continueFrom(const std::vector<T>& v, size_t len, const T& last, Same same) {
  // With 5 elements written and the fifth changed since, this gives 4, so that element is sent
  // again; unchanged, it gives 5. len must not exceed v.size().
  if (len > 0 && !same(v[len - 1], last)) return len - 1;
  return len;
}

template <class T>
nlohmann::ordered_json listTail(const std::vector<T>& v, size_t from) {
  nlohmann::ordered_json add = nlohmann::ordered_json::array();
  for (size_t i = from; i < v.size(); i++) add.push_back(v[i]);
  return nlohmann::ordered_json{{"from", from}, {"add", std::move(add)}};
}

// One list's part of an entry, applied to v; false (v unchanged) when it does not fit.
template <class T>
bool applyTail(const jsonio::Json& part, std::vector<T>& v) {
  struct tail {
    int64_t from = -1;
    std::vector<T> add;
  } t;
  if (!part.is_object()) return false;
  jsonio::Decoder d(part);
  d.field("from", t.from).field("add", t.add);
  // A from equal to the size is a plain append. The sign is tested before the cast, which would
  // turn a negative value into a huge one.
  if (!d.err().empty() || t.from < 0 || static_cast<uint64_t>(t.from) > v.size()) return false;
  v.resize(static_cast<size_t>(t.from));
  for (auto& e : t.add) v.push_back(std::move(e));
  return true;
}

// The JSON of one whole entry line (hash, space, JSON, line break), or nothing.
std::optional<jsonio::Json> entryJson(std::string_view line) {
  if (line.size() < 18 || line[16] != ' ') return std::nullopt;
  std::string_view json = line.substr(17);
  if (hex16(fnv1a(json)) != line.substr(0, 16)) return std::nullopt;
  auto parsed = jsonio::parse(json);
  if (!parsed.ok() || !parsed.value.is_object()) return std::nullopt;
  return std::move(parsed.value);
}

// Applies one entry to s; false (s unchanged) when it does not continue it.
bool applyEntry(const jsonio::Json& e, int64_t wantSeq, State& s) {
  if (!e.contains("seq") || e["seq"] != wantSeq || !e.contains("state") || !e.contains("history") ||
      !e.contains("points") || !e["state"].is_object()) {
    return false;
  }
  State next;
  if (!jsonio::decodeInto(e["state"], next).empty()) return false;
  next.History = s.History;  // small (a bonus each); the points are moved
  if (!applyTail(e["history"], next.History)) return false;
  // s is without its points from here on; a failing applyTail leaves them whole, so they can be
  // handed back.
  next.Points = std::move(s.Points);
  if (!applyTail(e["points"], next.Points)) {
    s.Points = std::move(next.Points);
    return false;
  }
  // Entries hold no carry, so it is taken over before s is overwritten.
  next.CycleCarry = std::move(s.CycleCarry);
  s = std::move(next);
  return true;
}

}  // namespace

std::string journalPathOf(const std::string& machinePath) {
  const std::string ext = ".json";
  if (machinePath.size() >= ext.size() && machinePath.compare(machinePath.size() - ext.size(), ext.size(), ext) == 0) {
    return machinePath.substr(0, machinePath.size() - ext.size()) + ".journal";
  }
  return machinePath + ".journal";
}

JournalMark journalMarkOf(const State& s, int64_t epoch) {
  JournalMark m;
  m.valid = true;
  m.epoch = epoch;
  m.history = s.History.size();
  m.points = s.Points.size();
  if (!s.History.empty()) m.lastHistory = s.History.back();
  if (!s.Points.empty()) m.lastPoint = s.Points.back();
  return m;
}

bool leftJournal(const State& s, int64_t epoch, const JournalMark& mark) {
  return mark.valid &&
         (epoch != mark.epoch || s.History.size() < mark.history || s.Points.size() < mark.points);
}

std::optional<std::string> journalEntry(const State& s, int64_t epoch, JournalMark& mark) {
  // Passing leftJournal also means both lists are at least as long as marked, which continueFrom
  // needs.
  if (!mark.valid || leftJournal(s, epoch, mark)) return std::nullopt;
  const size_t hFrom = continueFrom(s.History, mark.history, mark.lastHistory, sameBonus);
  const size_t pFrom = continueFrom(s.Points, mark.points, mark.lastPoint, samePoint);
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["seq"] = mark.seq + 1;
  stateScalarsToJson(j["state"], s);
  j["history"] = listTail(s.History, hFrom);
  j["points"] = listTail(s.Points, pFrom);
  std::string json = jsonio::encode(j);
  // The mark moves when the text is built, not when it reaches the disk. After a failed append a
  // further entry would leave a gap in seq, so the caller must fold.
  JournalMark next = journalMarkOf(s, epoch);
  next.seq = mark.seq + 1;
  mark = std::move(next);
  return hex16(fnv1a(json)) + " " + json + "\n";
}

bool foldDue(int64_t sinceFoldMs, size_t journalBytes, size_t fileBytes) {
  // A size of 0 skips this test and counts as small below, so time alone decides.
  if (fileBytes > 0 && journalBytes >= fileBytes) return true;
  if (sinceFoldMs < kFoldEveryMs) return false;
  return fileBytes <= kSmallFoldBytes || journalBytes * 4 >= fileBytes;
}

std::string journalHeader(std::string_view machineBytes) {
  nlohmann::ordered_json j{{"journal", 1},
                           {"base", {{"size", machineBytes.size()}, {"fnv", hex16(fnv1a(machineBytes))}}}};
  return jsonio::encode(j) + "\n";
}

size_t applyJournal(State& s, std::string_view machineBytes, std::string_view journal) {
  size_t end = journal.find('\n');
  // Compared as text with a freshly built header, so key order and spacing matter too.
  if (end == std::string_view::npos || journal.substr(0, end + 1) != journalHeader(machineBytes)) {
    return 0;
  }
  size_t applied = 0;
  for (size_t at = end + 1; at < journal.size(); at = end + 1) {
    end = journal.find('\n', at);
    if (end == std::string_view::npos) break;  // cut mid-entry
    auto e = entryJson(journal.substr(at, end - at));
    // Each entry's tails build on the lists the previous one left, so nothing after a failing
    // entry can be applied; those before it stay in s.
    if (!e || !applyEntry(*e, static_cast<int64_t>(applied) + 1, s)) break;
    applied++;
  }
  return applied;
}

}  // namespace kvr
