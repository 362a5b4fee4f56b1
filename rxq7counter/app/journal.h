// The autosave journal of one machine: autosave/machine<N>.journal beside its machine file, holding
// what changed since the file was last written whole (a "fold"), one line per autosave, so an
// autosave costs what changed and not the whole day.
//
// The first line, the header, names the machine file the journal extends by its size and hash:
//   {"journal":1,"base":{"size":361204,"fnv":"9f0c3a71d2e4b850"}}
// Every further line is one entry: the hash of its JSON text, a space, the JSON, a line break:
//   3c1e07aa5b9d4f12 {"seq":1,"state":{...},"history":{"from":12,"add":[...]},"points":{...}}
// "state" is every field of the state but its day lists (engine/state.h stateScalarsToJson);
// "history" and "points" cut their list to "from" and append "add": from is the length the
// previous entry left, or one less when the last element was changed in place (a bonus point
// moved). Anything else (a list shorter than before, a new epoch, other settings, a carry) is not
// an entry: the machine is folded instead, and the fold starts a new journal.
//
// Loading takes the machine file, then the entries in order while each is whole: a line break at
// its end, its hash right, its seq one more than the one before, its lists' "from" within them.
// The first entry that is not ends the journal (an append cut by a crash). A journal whose header
// names another file (an older fold: the machine file was replaced, the journal not yet) is
// ignored.
//
//   JournalMark mark = journalMarkOf(st, epoch);             // after a fold
//   std::string fresh = journalHeader(machineBytes);         // the new journal's only line
//   if (auto e = journalEntry(st, epoch, mark)) append(*e);  // under the lock; mark advanced
//   size_t n = applyJournal(st, machineBytes, journalText);  // at start, on the decoded file
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/state.h"

namespace kvr {

// Where the journal of a machine file goes: ".json" replaced by ".journal".
std::string journalPathOf(const std::string& machinePath);

// The journal's position: how much of the state the file and its entries hold.
struct JournalMark {
  bool valid = false;  // false: no journal extends the file on disk; the next save folds
  int64_t epoch = 0;   // the machine's epoch at the fold (a reset or load raises it)
  int64_t seq = 0;     // the last entry written
  size_t history = 0;  // list lengths written
  size_t points = 0;
  Bonus lastHistory;   // the last element of each list as written, to see it changed in place
  Point lastPoint;
};

// The mark of a state just written whole.
JournalMark journalMarkOf(const State& s, int64_t epoch);

// True when the state can no longer be reached from the mark by entries (a list shorter than
// written, another epoch). Cheap: meant for after every change.
bool leftJournal(const State& s, int64_t epoch, const JournalMark& mark);

// The entry (one line, with its line break) that brings a journal at mark to s, and the mark
// advanced past it; nullopt (mark unchanged) when s is not reached by an entry.
std::optional<std::string> journalEntry(const State& s, int64_t epoch, JournalMark& mark);

// Between folds a machine's saves are journal entries; at most this long apart a small file is
// written whole, and a file up to this size counts as small.
inline constexpr int64_t kFoldEveryMs = 5 * 60 * 1000;
inline constexpr size_t kSmallFoldBytes = 256 * 1024;

// Whether the next save folds rather than appends, `sinceFoldMs` after the last fold, with
// `journalBytes` of entries on a machine file of `fileBytes` (0: not known yet). A journal that has
// grown to its file's size folds at once (the start never reads more entries than file); after the
// fold interval a small file folds, a large one only once its journal is a quarter of it. So a long
// day's file is not rewritten every few minutes: per hour the autosave writes its entries and at
// most 12 small files or four times the entries again, whatever the day's length.
bool foldDue(int64_t sinceFoldMs, size_t journalBytes, size_t fileBytes);

// The header line of a journal extending the machine file `machineBytes`.
std::string journalHeader(std::string_view machineBytes);

// Applies to s (decoded from machineBytes) the whole entries of the journal text when its header
// names machineBytes; the number of entries applied (0 for a journal of another file).
size_t applyJournal(State& s, std::string_view machineBytes, std::string_view journal);

}  // namespace kvr
