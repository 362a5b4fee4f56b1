// The application object: data folder, configuration, the machine slots (each machine with its
// link), the live feed of the event streams (live/feed.h) and the shared records, all guarded by
// one lock (mu). Built once by NewApp (nothing is started there); Run (http.h) starts the links
// and the background task. The feed reads the application through feedSource (app/feed_source.h);
// the snapshots every page reads are in app/snapshots.h.
//
// Locking: every field is guarded by mu. Functions named ...Locked expect it held. Never hold mu
// across network I/O, a device wait, a sleep or a join. saveMu orders file saves and is never
// taken while mu is held (take saveMu first, then mu for short spans).
//
//   auto app = NewApp("/path/to/data");
//   { AppLock lk(app->mu); app->slot(0).Start(); }   // counted, unsaved, announced
//   autosave(*app);  // writes what is unsaved
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>  // std::once_flag
#include <stop_token>
#include <string>

#include "app/config.h"
#include "app/feed_source.h"
#include "app/history.h"
#include "base/app_lock.h"
#include "base/mutex.h"
#include "app/machine_save_file.h"
#include "app/obs_control.h"
#include "app/save_folder.h"
#include "app/slot.h"
#include "app/snapshots.h"
#include "engine/machine.h"
#include "link/conn.h"
#include "live/feed.h"
#include "rank/board.h"

namespace kvr {

// Folders below the data folder, created at every start.
inline constexpr std::array<const char*, 7> kDataSubdirs = {"autosave", "saves",  "layouts", "images",
                                                            "export",   "BGM",    "SE"};

inline constexpr int kTickMs = 250;
// Printed on standard output once everything was written at the end, followed by the data folder.
inline constexpr const char* kSavedTo = "保存しました: ";
inline constexpr int kAutosaveMs = 3000;

struct App : std::enable_shared_from_this<App>, ChangeSink {
  AppMutex mu;      // the application lock (base/app_lock.h)
  std::string dir;  // set by NewApp, never changed
  Config cfg GUARDED_BY(appLock);
  RecordBook book GUARDED_BY(appLock);  // the records shared by every machine
  // Created by NewApp, never replaced: a slot may be reached without the lock, its machine and
  // link only with it (app/slot.h).
  std::array<std::unique_ptr<Slot>, kMachines> slots;
  // What the event streams read besides the machines: their wake-up queues, the hub, the layout
  // versions, the event queue, the shared texts (each field says which lock it needs).
  LiveFeed feed;
  AppFeedSource feedSource{*this};  // the application as the feed's passes read it
  std::stop_source quit;  // ends the background and ranking tasks
  int servingPort GUARDED_BY(appLock) = 0;      // the port Run listens on (0 before Run)
  RankCaches rankCaches;  // ranking model list and boards: own mutexes, never under mu
  ObsControl obs;  // the streaming software's remote control: its own lock and task (app/obs_control.h)

  Mutex saveMu;  // one save at a time; never taken while mu is held
  SaveFolder saves GUARDED_BY(saveMu);  // the files a save writes (app/save_folder.h)
  History history;  // the session archive (app/history.h): its own lock, after saveMu
  std::once_flag shutOnce;

  Slot& slot(int i) { return *slots[i]; }
  const Slot& slot(int i) const { return *slots[i]; }
  std::string layoutsDir() const { return dir + "/layouts"; }
  std::string imagesDir() const { return dir + "/images"; }

  // A slot's announcement: its events join the feed's queue, and every stream is woken. Called
  // by the slots, under the lock.
  void machineChanged(int number, std::vector<Event>& events) override REQUIRES(appLock);
};

// Offers one token to every stream (status changes, configuration changes): the feed's
// wakeClientsLocked. Locked.
void wakeClientsLocked(App& a) REQUIRES(appLock);

// Builds the application over a data folder: folders, configuration, records, the machine slots
// from their autosave files, connections "未接続", default layouts from the embedded folder.
std::shared_ptr<App> NewApp(const std::string& dir);

// Writes config.json (owner-only, through a flushed temporary file). Locked. "" or the error
// text, which endpoints answer instead of success.
[[nodiscard]] std::string saveConfig(App& a) REQUIRES(appLock);

// Writes the records when dirty and every unsaved machine: a journal entry of what changed, or a
// fold (the machine file whole and a fresh journal, app/journal.h) when the journal cannot take
// the change, foldDue says so (time since the last fold, the journal's size against the file's),
// or `fold` asks for it (shutdown). Makes the entries and copies
// under the lock, encodes the folds and writes outside it; a machine stays unsaved when it changed
// while it was being written. Takes the locks itself. "" or the first error (a failed machine is
// retried next time, as a fold).
[[nodiscard]] std::string autosave(App& a, bool fold = false) EXCLUDES(appLock);

// Writes the recorded device lines of every machine (app/line_log.h); takes the lock itself.
// "" or the first error.
[[nodiscard]] std::string flushRecordedLines(App& a) EXCLUDES(appLock);

// The periodic task: every 250 ms the tick of every slot (announced when it changed something);
// every 3 s autosave. Returns when a.quit is requested.
void background(App& a);

// Stops every link, marks every machine unsaved and writes everything. Runs once; a second
// caller waits until the first has finished.
void shutdown(App& a) EXCLUDES(appLock);
// shutdown, then ends the process at once with the status (no static destructors run under live
// server threads).
[[noreturn]] void shutdownAndExit(App& a, int status);

// Machine index 0...3 from the text of a query key m: anything but 1...4 selects machine 1.
int machineIdxOf(std::string_view m);

}  // namespace kvr
