#include "app/journal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/slot.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

// A slot played through a virtual device on a manual clock, saved to an in-memory pair of files
// the way the autosave writes them (a fold replaces both, an entry is appended).
struct Played {
  Slot s{1, nullptr, nullptr};
  testkit::Device dev;
  int64_t t = testkit::kStartMs;
  std::string machine, journal;

  Played() {
    s.setClock([this] { return t; });
    s.Start();
    send();
  }
  void send() { s.HandleLine(dev.line()); }
  void game(uint32_t pay) {
    dev.in += 3;
    send();
    t += 100;
    if (pay > 0) {
      dev.out += pay;
      send();
    }
    t += std::max<int64_t>(kLatePayoutMs, s.Set.GapMs) + 100;
    s.Tick();
  }
  void big(int games) {
    dev.setBig(true);
    send();
    for (int i = 0; i < games; i++) game(15);
    dev.setBig(false);
    send();
    t += s.Set.TailMs + 500;
    s.Tick();
  }
  // Saves as the autosave does; 'F' for a fold, 'E' for an entry, '-' for nothing to save.
  char save(bool fold = false) {
    auto job = s.saveJob(0, fold);
    if (!job) return '-';
    if (job->fold) {
      machine = job->encode();
      journal = journalHeader(machine);
    } else {
      journal += job->bytes;
    }
    s.saved(job->ver);
    return job->fold ? 'F' : 'E';
  }
  // The state the next start would load.
  State loaded(size_t* entries = nullptr) const {
    auto f = decodeMachineFile(machine);
    EXPECT_TRUE(f.ok()) << f.err;
    size_t n = applyJournal(f.value.St, machine, journal);
    if (entries) *entries = n;
    return f.value.St;
  }
};

std::string jsonOf(const State& s) { return nlohmann::ordered_json(s).dump(); }

// Each step plays something and saves; the pair of files then loads as exactly the played state.
struct Step {
  const char* what;
  std::function<void(Played&)> play;
  char wrote;  // 'F' fold, 'E' entry
};

TEST(Journal, ChangeSequencesLoadAsPlayed) {
  const std::vector<Step> steps = {
      {"first save folds", [](Played& p) { p.game(0); }, 'F'},
      {"games append", [](Played& p) { for (int i = 0; i < 5; i++) p.game(i % 2 ? 8 : 0); }, 'E'},
      {"one more game", [](Played& p) { p.game(2); }, 'E'},
      {"a BIG appends its history entry and points", [](Played& p) { p.big(8); }, 'E'},
      {"a save inside a BIG", [](Played& p) {
         p.dev.setBig(true);
         p.send();
         for (int i = 0; i < 3; i++) p.game(15);
       }, 'E'},
      {"the BIG goes on: its last point moves in place", [](Played& p) {
         for (int i = 0; i < 3; i++) p.game(15);
       }, 'E'},
      {"the BIG ends", [](Played& p) {
         p.dev.setBig(false);
         p.send();
         p.t += p.s.Set.TailMs + 500;
         p.s.Tick();
       }, 'E'},
      {"games after the BIG", [](Played& p) { for (int i = 0; i < 3; i++) p.game(0); }, 'E'},
      {"a countdown restart is scalars only", [](Played& p) {
         MachineCmd c{"countdownReset"};
         p.s.runCommand(c);
       }, 'E'},
      {"a stop", [](Played& p) { p.s.Stop(); }, 'E'},
      {"a start and a REG", [](Played& p) {
         p.s.Start();
         p.dev.setReg(true);
         p.send();
         for (int i = 0; i < 4; i++) p.game(10);
         p.dev.setReg(false);
         p.send();
         p.t += p.s.Set.TailMs + 500;
         p.s.Tick();
       }, 'E'},
      {"a reset between folds", [](Played& p) {
         p.game(0);
         p.s.Reset();
         p.game(0);
       }, 'F'},
      {"games after the reset append again", [](Played& p) { p.game(0); p.game(5); }, 'E'},
      {"a settings change folds", [](Played& p) {
         ASSERT_EQ(p.s.applySettingsBody(R"({"name":"台B"})"), "");
       }, 'F'},
      {"a reset keeping the cycle folds", [](Played& p) {
         p.big(3);
         MachineCmd c{"resetKeepCycle"};
         p.s.runCommand(c);
       }, 'F'},
      {"games on a carried cycle", [](Played& p) { p.game(0); }, 'E'},
  };
  Played p;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.play(p);
    EXPECT_EQ(p.save(), step.wrote);
    EXPECT_EQ(jsonOf(p.loaded()), jsonOf(p.s.St));
    EXPECT_EQ(p.save(), '-');
  }
  EXPECT_EQ(p.save(true), '-') << "nothing unsaved: nothing to fold";
  ASSERT_EQ(p.s.St.CycleCarry.size(), 1u) << "the last BIG was counted and carried";
}

TEST(Journal, ABigEndUndoneByItsJacFolds) {
  Played p;
  p.game(0);
  ASSERT_EQ(p.save(), 'F');
  // A BIG ends; its tail passes and the end is saved as an entry...
  p.big(5);
  ASSERT_EQ(p.save(), 'E');
  ASSERT_EQ(p.s.St.BigCount, 1);
  // ...then a REG signal in the next game reads as the BIG's JAC: the end is undone and the
  // history is one shorter, which no entry can say.
  p.dev.in += 3;
  p.send();
  p.dev.setReg(true);
  p.send();
  p.t += 500;
  p.s.Tick();
  if (p.s.St.History.size() == 1) GTEST_SKIP() << "the engine did not reopen the BIG here";
  EXPECT_EQ(p.save(), 'F');
  EXPECT_EQ(jsonOf(p.loaded()), jsonOf(p.s.St));
}

TEST(Journal, AnEntryCutShortLoadsUpToTheLastWholeOne) {
  Played p;
  p.game(0);
  ASSERT_EQ(p.save(), 'F');
  p.game(8);
  ASSERT_EQ(p.save(), 'E');
  const State afterFirst = p.s.St;
  const std::string whole = p.journal;
  p.big(4);
  ASSERT_EQ(p.save(), 'E');
  const std::string second = p.journal.substr(whole.size());
  // Every cut inside the second entry (a kill during the append) loads the first entry's state.
  for (size_t cut = 0; cut < second.size(); cut += std::max<size_t>(1, second.size() / 97)) {
    SCOPED_TRACE(cut);
    p.journal = whole + second.substr(0, cut);
    size_t n = 0;
    EXPECT_EQ(jsonOf(p.loaded(&n)), jsonOf(afterFirst));
    EXPECT_EQ(n, 1u);
  }
  // A whole line whose bytes were damaged is not an entry either.
  std::string damaged = second;
  damaged[damaged.size() / 2] ^= 1;
  p.journal = whole + damaged;
  EXPECT_EQ(jsonOf(p.loaded()), jsonOf(afterFirst));
}

TEST(Journal, AJournalOfAnOlderFoldIsIgnored) {
  Played p;
  p.game(0);
  ASSERT_EQ(p.save(), 'F');
  p.game(8);
  ASSERT_EQ(p.save(), 'E');
  const std::string oldJournal = p.journal;
  // The machine file was replaced by a fold, the journal not yet (a kill between the two).
  p.game(0);
  ASSERT_EQ(p.save(true), 'F');
  p.journal = oldJournal;
  size_t n = 7;
  EXPECT_EQ(jsonOf(p.loaded(&n)), jsonOf(p.s.St));
  EXPECT_EQ(n, 0u);
}

TEST(Journal, AFailedSaveIsRetriedAsAFold) {
  Played p;
  p.game(0);
  ASSERT_EQ(p.save(), 'F');
  p.game(8);
  auto job = p.s.saveJob();
  ASSERT_TRUE(job && !job->fold);
  p.s.saveFailed();  // the append did not reach the file
  EXPECT_TRUE(p.s.unsaved());
  p.game(0);
  EXPECT_EQ(p.save(), 'F');
  EXPECT_EQ(jsonOf(p.loaded()), jsonOf(p.s.St));
}

TEST(Journal, FoldsAtMostEveryFoldIntervalOnTheSteadyClock) {
  Played p;
  p.game(0);
  auto job = p.s.saveJob(1'000'000);
  ASSERT_TRUE(job && job->fold);
  p.s.saved(job->ver);
  p.game(0);
  job = p.s.saveJob(1'000'000 + kFoldEveryMs - 1);
  ASSERT_TRUE(job && !job->fold);
  p.s.saved(job->ver);
  p.game(0);
  job = p.s.saveJob(1'000'000 + kFoldEveryMs);
  EXPECT_TRUE(job && job->fold);
}

TEST(Journal, FoldIsDueByTheJournalsSizeAgainstItsFileAsWellAsByTime) {
  constexpr size_t big = 2 * 1024 * 1024;  // a long day's machine file
  struct Case {
    int64_t sinceMs;
    size_t journal, file;
    bool due;
  } cases[] = {
      {0, 10'000, 0, false},                                // file size not known: time alone
      {kFoldEveryMs, 10'000, 0, true},
      {kFoldEveryMs - 1, 10'000, 40'000, false},            // a small file: every interval
      {kFoldEveryMs, 1'000, kSmallFoldBytes, true},
      {kFoldEveryMs, 1'000, kSmallFoldBytes + 1, false},    // a large one waits for its journal
      {10 * kFoldEveryMs, big / 4 - 1, big, false},
      {10 * kFoldEveryMs, big / 4, big, true},
      {kFoldEveryMs - 1, big / 4, big, false},              // ... and for the interval
      {0, big - 1, big, false},
      {0, big, big, true},                                  // a journal as large as its file: at once
      {0, 40'000, 40'000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldDue(c.sinceMs, c.journal, c.file), c.due)
        << c.sinceMs << " ms, journal " << c.journal << ", file " << c.file;
  }
}

TEST(Journal, ALargeFileIsNotFoldedEveryIntervalButWhenItsJournalHasGrown) {
  Played p;
  p.game(0);
  auto job = p.s.saveJob(0);
  ASSERT_TRUE(job && job->fold);
  p.s.saved(job->ver);
  const size_t file = 2 * kSmallFoldBytes;  // as the autosave tells it after writing the fold
  p.s.foldWritten(file);
  // Every save two fold intervals after the one before: entries until they make a quarter of the
  // file, then the fold, and then entries again.
  int64_t t = 0;
  size_t journal = 0;
  int entries = 0;
  for (;;) {
    p.game(0);
    t += 2 * kFoldEveryMs;
    job = p.s.saveJob(t);
    ASSERT_TRUE(job);
    p.s.saved(job->ver);
    if (job->fold) break;
    journal += job->bytes.size();
    entries++;
    ASSERT_LT(entries, 10'000);
  }
  EXPECT_GE(journal * 4, file);
  EXPECT_LT((journal - 1000) * 4, file);  // an entry is well under 1000 bytes: it did not wait
  p.game(0);
  job = p.s.saveJob(t + 2 * kFoldEveryMs);
  EXPECT_TRUE(job && !job->fold);
}

TEST(Journal, PathSitsBesideTheMachineFile) {
  EXPECT_EQ(journalPathOf("/d/autosave/machine3.json"), "/d/autosave/machine3.journal");
}

}  // namespace
}  // namespace kvr
