// Single-instance control: is a core already serving the port, which version is it, and asking it
// to quit; the same rules for the core that holds this core's data folder (app/folder_lock.h).
// Also the desktop openers the core uses (they never wait and ignore failures).
//
// All requests go to "localhost" (so the running core's loopback guard accepts them) with a 2 s
// whole-request time-out and no proxy.
#pragma once

#include <functional>
#include <string>

#include "app/folder_lock.h"

namespace kvr {

// True when something accepts TCP connections on 127.0.0.1:port within timeoutMs.
bool probePort(int port, int timeoutMs);

// The version a running core reports on /api/info, or "?" when no usable answer came.
std::string runningVersion(int port);

// Asks the running core to quit (POST /api/quit) and, when it accepts (an answer of 2xx), waits
// until the port is closed: up to 50 times 200 ms sleep + 200 ms probe; then 300 ms for the files
// to settle. True when it closed; false at once when the quit is refused (no answer, or any other
// status), so the caller can say so without waiting.
bool stopRunning(int port);

// How a core comes by its data folder, before it reads anything of it. A free folder is taken at
// once. A folder held by another core, on whatever port: while that core has not yet written
// where it listens, up to 10 s for it to do so (or to end); a core of this version keeps the
// folder (InUse); a core of another version is asked to quit at the port it wrote (replacing is
// called first, for the message) and its lock is waited for up to 10 s after the port closed
// (NotStopped when either never happens). A folder that cannot be locked at all (the file system
// has no locks) is Taken with a Failed lock, whose err says why.
struct FolderClaim {
  enum class Outcome { Taken, InUse, NotStopped };
  Outcome outcome = Outcome::Taken;
  FolderLock lock;      // Taken: Held, or Failed
  FolderHolder holder;  // InUse, NotStopped: the core that has the folder (port 0: never said)
};
FolderClaim claimDataFolder(const std::string& dir, const std::string& version,
                            const std::function<void(const FolderHolder&)>& replacing);

// The desktop's opener for a URL / a folder, not waited for; failures are ignored.
void openBrowser(const std::string& url);
void openFolder(const std::string& path);

}  // namespace kvr
