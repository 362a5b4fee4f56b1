// The desktop layer: starting programs, handing URLs and folders to the desktop, the user's
// folders, alerts and the Chromium-family browsers. Programs are always started from an argument
// vector (never a shell command line). One implementation per operating system beside the shared
// POSIX part (platform_posix.cpp): platform_linux.cpp (xdg-open, XDG folders, browsers found on
// PATH, zenity or kdialog) and platform_mac.cpp (open, osascript, the Library folders).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "base/result.h"

namespace kvr::platform {

// Starts argv[0] (searched on PATH when it has no "/") in a new session with standard input and
// output on /dev/null, without waiting for it; a task of this process reaps it when it ends.
// Returns "" or the error text.
[[nodiscard]] std::string spawnDetached(const std::vector<std::string>& argv);

// Starts argv[0] and waits for it; the value is its exit status (128 + signal when killed).
Result<int> runWait(const std::vector<std::string>& argv);

// How spawnChild starts a program that outlives this process.
struct ChildOptions {
  std::vector<std::string> argv;  // argv[0] is a path (no PATH search)
  std::string dir;                // working folder; "" keeps this process's
  int outFd = -1;                 // standard output and error; -1 gives /dev/null
};

// Starts a program as the leader of a new session (tied to no terminal or process group of ours),
// standard input on /dev/null, nothing else of ours open in it. Nobody reaps it: the caller may
// wait for it with waitChild, or simply exit and leave it running. The value is its process id.
Result<pid_t> spawnChild(const ChildOptions& opts);

// Blocks until the child ends; the value is its exit status (128 + signal when killed).
Result<int> waitChild(pid_t pid);

// Opens an http(s) address with the desktop's opener (the default browser).
[[nodiscard]] std::string openURL(const std::string& url);

// Shows a folder in the file manager. A folder is only ever shown, never launched, even when its
// name looks like an application bundle; a path that is not a folder is refused.
[[nodiscard]] std::string showFolder(const std::string& dir);

// The argument vector that opens target with the desktop opener (exposed for tests).
std::vector<std::string> openerArgs(const std::string& target, bool folder);

// The user's home folder: $HOME when it is an absolute path, else the password database's entry.
Result<std::string> homeFolder();

// Where the desktop application keeps its files for the user whose home folder is home.
struct AppFolders {
  std::string base;    // bin/, data/ and browser/ live below it
  std::string logDir;  // holds kvr.log
};
AppFolders appFolders(const std::string& home);

// Starts the first Chromium-family browser installed, in the order of preference Google Chrome,
// Microsoft Edge (then Chromium where the system has it), with args after the program. Returns ""
// when one was started, else why none was.
[[nodiscard]] std::string startChromiumBrowser(const std::vector<std::string>& args);

// A modal critical alert; waits until the user dismisses it. Double quotes in the message are shown
// as single quotes. Without a dialog tool the alert goes to standard error. Failures are ignored.
void alert(const std::string& title, const std::string& message);

// The argument vector that shows the alert (the message as given), or empty when this desktop has
// no dialog tool (exposed for tests).
std::vector<std::string> alertArgs(const std::string& title, const std::string& message);

// The absolute path of an executable file called name in one of PATH's absolute folders, or "".
std::string findOnPath(const std::string& name);

// An exclusive lock on a file, held through an open descriptor: the kernel drops it when the
// process ends, however it ends (kill -9 too), so a crashed holder never leaves it behind. The
// file is opened read-write (made owner-only when missing) and close-on-exec, so no program
// started later keeps it; only a regular file is taken. Never waits: a lock held through another
// open of the file is Busy.
struct FileLock {
  enum class State { Held, Busy, Failed };
  State state = State::Failed;
  int fd = -1;      // Held: the descriptor; closing it releases the lock
  std::string err;  // Failed: why
};
FileLock lockFile(const std::string& path);

}  // namespace kvr::platform
