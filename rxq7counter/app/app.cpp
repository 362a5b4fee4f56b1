#include "app/app.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/first_count.h"
#include "app/link_control.h"
#include "app/start_load.h"
#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/plog.h"
#include "base/stop_sleep.h"
#include "base/timetext.h"
#include "files/assets.h"
#include "files/presets.h"

namespace kvr {

namespace {

void makeDirs(const std::string& path) {
  // Every missing parent too; errors show up later where the files are used.
  for (size_t pos = 1; pos <= path.size(); pos++) {
    if (pos == path.size() || path[pos] == '/') {
      std::string p = path.substr(0, pos);
      if (!p.empty()) ::mkdir(p.c_str(), 0755);
    }
  }
}

// How far the start looks for the atomic writer's leftovers: the data folder, its folders
// (autosave, saves, layouts, machines, images, ...) and the picture folders below images, which
// go four levels deep; a tree larger than this is not the writer's.
constexpr int kTempSweepDepth = 5;
constexpr size_t kTempSweepFolders = 2000;

// Removes what writers cut off by a crash left behind, before this run writes anything.
void removeLeftoverTemps(const std::string& dir) {
  size_t n = removeAtomicTempsBelow(dir, kTempSweepDepth, kTempSweepFolders);
  if (n > 0) plog("一時ファイルを " + std::to_string(n) + " 個削除しました: " + dir);
}

}  // namespace

namespace {
void loadAtStart(App& app) REQUIRES(appLock);
}  // namespace

std::shared_ptr<App> NewApp(const std::string& dir) {
  auto a = std::make_shared<App>();
  a->dir = dir;
  {
    MutexLock save(a->saveMu);
    a->saves = SaveFolder(dir);
  }
  {
    AppLock lk(a->mu);  // nobody else can see the application yet; taken for the analysis's sake
    loadAtStart(*a);
  }
  openHistory(*a);
  return a;
}

namespace {

void loadAtStart(App& app) REQUIRES(appLock) {
  App* a = &app;
  const std::string& dir = a->dir;
  makeDirs(dir);
  for (const char* sub : kDataSubdirs) makeDirs(dir + "/" + sub);
  removeLeftoverTemps(dir);

  a->cfg = defaultConfig();
  loadConfigAtStart(a->cfg, dir + "/" + kConfigFile, wallClockMs());

  loadRecordsAtStart(a->book.rec, dir + "/" + kRecordsFile, wallClockMs());
  a->book.rec.Dirty = false;

  for (int i = 0; i < kMachines; i++) {
    a->slots[i] = std::make_unique<Slot>(i + 1, &a->book, a);
    a->slots[i]->loadAtStart(machineFilePath(dir, i + 1));
    a->slots[i]->recordLines();
    a->slots[i]->keepSessions();
  }

  assets::installDefaultLayouts(a->layoutsDir());
  installDefaultMachines(machinesDirOf(dir), wallClockMs());
}

}  // namespace

std::string saveConfig(App& a) {
  std::string err = writeConfigFile(a.dir, a.cfg);
  if (!err.empty()) plog("設定を保存できません: " + err);
  return err;
}

void App::machineChanged(int number, std::vector<Event>& events) {
  obs.machineEvents(number, events);  // only queues: never waits for OBS
  feed.queueEventsLocked(number, events);
}

void wakeClientsLocked(App& a) { a.feed.wakeClientsLocked(); }

int machineIdxOf(std::string_view m) {
  static_assert(kMachines < 10, "machine numbers are one digit");
  if (m.size() == 1 && m[0] >= '1' && m[0] < '1' + kMachines) return m[0] - '1';
  // Leading zeros and a plus sign are still decimal numbers.
  size_t i = 0;
  if (i < m.size() && m[i] == '+') i++;
  if (i == m.size()) return 0;
  int64_t v = 0;
  for (; i < m.size(); i++) {
    if (m[i] < '0' || m[i] > '9') return 0;
    v = v * 10 + (m[i] - '0');
    if (v > kMachines) return 0;
  }
  return v >= 1 ? static_cast<int>(v - 1) : 0;
}

namespace {

int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One machine's save: the whole file and a fresh journal (its size in foldBytes), or one
// journal entry. A fold's record also goes to the archive, for the session it counts.
std::string writeSaveJob(const SaveFolder& saves, int number, const Slot::SaveJob& job,
                         size_t& foldBytes, ArchiveWork& archive) {
  if (!job.fold) return saves.appendJournal(number, job.bytes);
  std::string bytes = job.encode();
  foldBytes = bytes.size();
  std::string err = saves.writeMachineFold(number, bytes);
  if (job.st.Session != 0) archive.records.emplace_back(job.st.Session, std::move(bytes));
  return err;
}

}  // namespace

std::string autosave(App& a, bool fold) {
  MutexLock save(a.saveMu);
  const int64_t nowMs = steadyMs();
  struct job {
    int i;
    Slot::SaveJob file;
  };
  std::vector<job> jobs;
  std::string recBytes;
  int64_t recVer = 0;
  bool recDirty = false;
  ArchiveWork archive;
  {
    AppLock lk(a.mu);
    archive = takeArchiveWorkLocked(a);
    if (a.book.rec.Dirty) {
      nlohmann::ordered_json j = a.book.rec;
      recBytes = j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      recVer = a.book.ver;
      recDirty = true;
    }
    for (int i = 0; i < kMachines; i++) {
      if (auto f = a.slot(i).saveJob(nowMs, fold)) jobs.push_back(job{i, std::move(*f)});
    }
  }

  std::string first;
  bool recOK = false;
  if (recDirty) {
    std::string e = a.saves.writeRecords(recBytes);
    recOK = e.empty();
    if (!recOK && first.empty()) first = e;
  }
  std::vector<bool> ok(jobs.size());
  std::vector<size_t> foldBytes(jobs.size());
  for (size_t k = 0; k < jobs.size(); k++) {
    std::string e = writeSaveJob(a.saves, jobs[k].i + 1, jobs[k].file, foldBytes[k], archive);
    ok[k] = e.empty();
    if (!ok[k] && first.empty()) first = e;
  }

  {
    AppLock lk(a.mu);
    if (recOK && a.book.ver == recVer) a.book.rec.Dirty = false;
    for (size_t k = 0; k < jobs.size(); k++) {
      Slot& s = a.slot(jobs[k].i);
      if (!ok[k]) {
        s.saveFailed();
        continue;
      }
      s.saved(jobs[k].file.ver);
      if (jobs[k].file.fold) s.foldWritten(foldBytes[k]);
    }
  }
  // The archive only waits when it cannot be written: its own log line, never the autosave's error.
  (void)writeArchive(a, std::move(archive));
  return first;
}

std::string flushRecordedLines(App& a) {
  std::array<std::vector<LineLog::Batch>, kMachines> batches;
  {
    AppLock lk(a.mu);
    for (int i = 0; i < kMachines; i++) batches[i] = a.slot(i).takeRecordedLines();
  }
  std::string first;
  for (int i = 0; i < kMachines; i++) {
    std::string note;
    std::string e = writeLineBatches(a.dir + "/" + kLinesDir, i + 1, batches[i], note);
    if (!note.empty()) plog(note);
    if (!e.empty() && first.empty()) first = e;
  }
  return first;
}

void background(App& a) {
  using clk = std::chrono::steady_clock;
  std::stop_token quit = a.quit.get_token();
  auto nextTick = clk::now() + std::chrono::milliseconds(kTickMs);
  auto nextSave = clk::now() + std::chrono::milliseconds(kAutosaveMs);
  std::string lastErr, lastLinesErr;
  while (!quit.stop_requested()) {
    if (!sleepUnlessStopped(quit, std::min(nextTick, nextSave) - clk::now())) return;
    auto now = clk::now();
    if (now >= nextSave) {
      nextSave = now + std::chrono::milliseconds(kAutosaveMs);
      std::string e = autosave(a);
      // One log line per distinct failure, not one every 3 s.
      if (!e.empty() && e != lastErr) plog("自動保存できません: " + e);
      lastErr = e;
      std::string le = flushRecordedLines(a);
      if (!le.empty() && le != lastLinesErr) plog("受信記録を書けません: " + le);
      lastLinesErr = le;
    }
    if (now >= nextTick) {
      nextTick += std::chrono::milliseconds(kTickMs);
      if (nextTick < now) nextTick = now + std::chrono::milliseconds(kTickMs);
      AppLock lk(a.mu);
      for (auto& s : a.slots) s->Tick();
      if (noteFirstCountLocked(a)) wakeClientsLocked(a);
    }
  }
}

void shutdown(App& a) {
  std::call_once(a.shutOnce, [&a] {
    a.quit.request_stop();  // the background and ranking tasks end; no session outlives the core
    {
      AppLock lk(a.mu);
      for (auto& s : a.slots) {
        connStop(a, *s);
        s->markUnsaved();
      }
    }
    if (std::string le = flushRecordedLines(a); !le.empty()) plog("受信記録を書けません: " + le);
    std::string e = autosave(a, /*fold=*/true);
    if (!e.empty()) {
      plog("保存できません: " + e);
    } else {
      // The last word of a session: where the counts are.
      std::string line = std::string(kSavedTo) + a.dir + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    }
  });
}

void shutdownAndExit(App& a, int status) {
  shutdown(a);
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace kvr
