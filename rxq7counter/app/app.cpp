#include "app/app.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/start_load.h"
#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/plog.h"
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

}  // namespace

std::shared_ptr<App> NewApp(const std::string& dir) {
  auto a = std::make_shared<App>();
  a->dir = dir;
  makeDirs(dir);
  for (const char* sub : kDataSubdirs) makeDirs(dir + "/" + sub);

  a->cfg = defaultConfig();
  std::string err;
  std::string text = readFile(dir + "/" + kConfigFile, err, 1u << 20);
  if (err.empty()) loadConfigText(text, a->cfg);

  a->rec = std::make_shared<Records>();
  loadRecordsAtStart(*a->rec, dir + "/" + kRecordsFile, wallClockMs());
  a->rec->Dirty = false;

  for (int i = 0; i < 4; i++) {
    a->ms[i] = NewMachine(i + 1);
    a->ms[i]->Rec = a->rec.get();
    loadMachineAtStart(*a->ms[i], machineFilePath(dir, i + 1), wallClockMs());
    a->ms[i]->Dirty = false;
    a->conns[i] = std::make_shared<Conn>();
  }

  assets::installDefaultLayouts(a->layoutsDir());
  installDefaultMachines(machinesDirOf(dir), wallClockMs());
  return a;
}

std::string saveConfig(App& a) {
  std::string err = writeConfigFile(a.dir, a.cfg);
  if (!err.empty()) plog("設定を保存できません: " + err);
  return err;
}

int machineIdxOf(std::string_view m) {
  if (m.size() == 1 && m[0] >= '1' && m[0] <= '4') return m[0] - '1';
  // Leading zeros and a plus sign are still decimal numbers.
  size_t i = 0;
  if (i < m.size() && m[i] == '+') i++;
  if (i == m.size()) return 0;
  int64_t v = 0;
  for (; i < m.size(); i++) {
    if (m[i] < '0' || m[i] > '9') return 0;
    v = v * 10 + (m[i] - '0');
    if (v > 4) return 0;
  }
  return v >= 1 ? static_cast<int>(v - 1) : 0;
}

std::string autosave(App& a) {
  std::lock_guard save(a.saveMu);
  struct job {
    int i;
    std::string path;
    std::string bytes;
    int64_t ver;
  };
  std::vector<job> jobs;
  std::string recBytes;
  int64_t recVer = 0;
  bool recDirty = false;
  {
    std::lock_guard lk(a.mu);
    if (a.rec && a.rec->Dirty) {
      nlohmann::ordered_json j = *a.rec;
      recBytes = j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      recVer = a.recVer;
      recDirty = true;
    }
    for (int i = 0; i < 4; i++) {
      if (!a.ms[i]->Dirty) continue;
      jobs.push_back(job{i, machineFilePath(a.dir, i + 1), encodeMachineFile(*a.ms[i]), a.saveVer[i]});
    }
  }

  std::string first;
  bool recOK = false;
  if (recDirty) {
    std::string e = writeFileAtomic(a.dir + "/" + kRecordsFile, recBytes, 0644);
    recOK = e.empty();
    if (!recOK && first.empty()) first = e;
  }
  std::vector<bool> ok(jobs.size());
  for (size_t k = 0; k < jobs.size(); k++) {
    std::string e = writeMachineBytes(jobs[k].path, jobs[k].bytes);
    ok[k] = e.empty();
    if (!ok[k] && first.empty()) first = e;
  }

  {
    std::lock_guard lk(a.mu);
    if (recOK && a.recVer == recVer) a.rec->Dirty = false;
    for (size_t k = 0; k < jobs.size(); k++) {
      if (ok[k] && a.saveVer[jobs[k].i] == jobs[k].ver) a.ms[jobs[k].i]->Dirty = false;
    }
  }
  return first;
}

void background(App& a) {
  using clk = std::chrono::steady_clock;
  std::stop_token quit = a.quit.get_token();
  std::mutex m;
  std::condition_variable_any cv;
  auto nextTick = clk::now() + std::chrono::milliseconds(kTickMs);
  auto nextSave = clk::now() + std::chrono::milliseconds(kAutosaveMs);
  std::string lastErr;
  while (!quit.stop_requested()) {
    {
      std::unique_lock lk(m);
      cv.wait_until(lk, quit, std::min(nextTick, nextSave), [] { return false; });
    }
    if (quit.stop_requested()) return;
    auto now = clk::now();
    if (now >= nextSave) {
      nextSave = now + std::chrono::milliseconds(kAutosaveMs);
      std::string e = autosave(a);
      // One log line per distinct failure, not one every 3 s.
      if (!e.empty() && e != lastErr) plog("自動保存できません: " + e);
      lastErr = e;
    }
    if (now >= nextTick) {
      nextTick += std::chrono::milliseconds(kTickMs);
      if (nextTick < now) nextTick = now + std::chrono::milliseconds(kTickMs);
      std::lock_guard lk(a.mu);
      for (int i = 0; i < 4; i++) {
        Machine& m = *a.ms[i];
        // Tell a change made by Tick apart from a machine that is merely still unsaved.
        const bool unsaved = m.Dirty;
        m.Dirty = false;
        m.Tick();
        const bool changed = m.Dirty;
        m.Dirty = unsaved || changed;
        if (changed) {
          changedLocked(a, i);
        } else if (unsaved) {
          republishLocked(a, i);
        }
      }
    }
  }
}

void shutdown(App& a) {
  std::call_once(a.shutOnce, [&a] {
    {
      std::lock_guard lk(a.mu);
      for (int i = 0; i < 4; i++) {
        connStop(a, i);
        a.ms[i]->Dirty = true;
      }
    }
    std::string e = autosave(a);
    if (!e.empty()) plog("保存できません: " + e);
  });
}

void shutdownAndExit(App& a, int status) {
  shutdown(a);
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace kvr
