// The application object: data folder, configuration, the four machines and their links, the
// event-stream clients and the shared records, all guarded by one lock (mu). Built once by NewApp
// (nothing is started there); Run (http.h) starts the links and the background task.
//
// Locking: every field is guarded by mu. Functions named ...Locked expect it held. Never hold mu
// across network I/O, a device wait, a sleep or a join. saveMu orders file saves and is never
// taken while mu is held (take saveMu first, then mu for short spans).
//
//   auto app = NewApp("/path/to/data");
//   { std::lock_guard lk(app->mu); app->ms[0]->Start(); changedLocked(*app, 0); }
//   autosave(*app);  // writes what changed
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>

#include "app/config.h"
#include "app/machine_save_file.h"
#include "engine/machine.h"
#include "link/conn.h"
#include "live/changes.h"
#include "live/stream_message.h"
#include "rank/state.h"

namespace kvr {

// Folders below the data folder, created at every start.
inline constexpr std::array<const char*, 7> kDataSubdirs = {"autosave", "saves",  "layouts", "images",
                                                            "export",   "BGM",    "SE"};
inline constexpr const char* kRecordsFile = "records.json";

inline constexpr int kTickMs = 250;
inline constexpr int kAutosaveMs = 3000;

struct App : std::enable_shared_from_this<App> {
  std::mutex mu;
  std::string dir;
  Config cfg;
  std::array<std::unique_ptr<Machine>, 4> ms;
  std::array<int64_t, 4> ver{};  // raised by every change notification (what streams compare)
  // Raised by real changes only, not by the tick announcing a machine that is still unsaved:
  // autosave clears Dirty only when this did not move while the file was being written.
  std::array<int64_t, 4> saveVer{};
  std::array<std::shared_ptr<Conn>, 4> conns;
  std::array<RankState, 4> rank;  // per machine: ranking session and what the pages show of it
  std::set<std::shared_ptr<wakeQ>> clients;
  std::map<std::string, int64_t> layoutVer;
  std::deque<evMsg> evq;  // the last 50 machine events
  int64_t evSeq = 0;      // sequence number of the last queued event
  std::stop_source quit;  // ends the background and ranking tasks
  std::shared_ptr<Records> rec;
  int64_t recVer = 0;     // the same for the records
  StreamCache streamCache;  // encoded texts shared by the event streams (stream_message.h)
  int servingPort = 0;    // the port Run listens on (0 before Run)

  std::mutex saveMu;      // one save at a time; never taken while mu is held
  std::once_flag shutOnce;

  std::string layoutsDir() const { return dir + "/layouts"; }
  std::string imagesDir() const { return dir + "/images"; }
};

// Builds the application over a data folder: folders, configuration, records, the four machines
// from their autosave files, connections "未接続", default layouts from the embedded folder.
std::shared_ptr<App> NewApp(const std::string& dir);

// Writes config.json (owner-only, through a flushed temporary file). Locked. "" or the error
// text, which endpoints answer instead of success.
std::string saveConfig(App& a);

// Writes the records when dirty and every machine whose Dirty flag is set. Encodes under the lock,
// writes outside it; a machine's Dirty is cleared only when nothing changed since it was encoded.
// Takes the locks itself. "" or the first error (a failed file is retried next time).
std::string autosave(App& a);

// The periodic task: every 250 ms Tick of every machine and a change notification for the dirty
// ones; every 3 s autosave. Returns when a.quit is requested.
void background(App& a);

// Stops every link, marks all four machines dirty and writes everything. Runs once; a second
// caller waits until the first has finished.
void shutdown(App& a);
// shutdown, then ends the process at once with the status (no static destructors run under live
// server threads).
[[noreturn]] void shutdownAndExit(App& a, int status);

// Machine index 0...3 from the text of a query key m: anything but 1...4 selects machine 1.
int machineIdxOf(std::string_view m);

}  // namespace kvr
