#include "launcher.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/config.h"
#include "app/instance.h"
#include "base/version.h"
#include "base/atomicfile.h"
#include "base/platform.h"
#include "base/timetext.h"
#include "core_image.h"
#include "core_install.h"
#include "one_slot.h"

namespace kvr::launcher {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kProbeTimeoutMs = 300;
constexpr auto kStartWait = 10s;
constexpr auto kPollInterval = 200ms;

// mkdir -p with mode 0755 for every missing folder; false when path is not a folder afterwards.
bool makeFolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The line that marks each start in the log.
void writeStartLine(int fd) {
  (void)writeAll(fd, "\n===== " + localTimeText(wallClockMs(), TimeFmt::DateTime) + " 起動 =====\n");
}

// A line of the launcher's own, dated like the core's lines in the same file.
void writeLogLine(int fd, const std::string& text) {
  (void)writeAll(fd, localTimeText(wallClockMs(), TimeFmt::LogPrefix) + " " + text + "\n");
}

}  // namespace

Paths pathsFor(const std::string& home) {
  auto f = platform::appFolders(home);
  Paths p;
  p.home = home;
  p.base = f.base;
  p.bin = f.base + "/bin";
  p.data = f.base + "/data";
  p.logDir = f.logDir;
  p.logFile = f.logDir + "/" + kLogName;
  p.browser = f.base + "/browser";
  return p;
}

int portOf(const std::string& dataDir) {
  Config c = defaultConfig();
  std::string err;
  std::string text = readFile(dataDir + "/" + kConfigFile, err, 1u << 20);
  if (err.empty()) loadConfigText(text, c);
  return validPort(c.HTTPPort) ? static_cast<int>(c.HTTPPort) : kDefaultHTTPPort;
}

bool listening(int port) { return probePort(port, kProbeTimeoutMs); }

std::vector<std::string> browserArgs(const std::string& base, int port) {
  return {"--user-data-dir=" + base + "/browser",
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-background-timer-throttling",
          "--disable-renderer-backgrounding",
          "--disable-backgrounding-occluded-windows",
          "--app=http://localhost:" + std::to_string(port) + "/"};
}

std::string openConsole(const std::string& base, int port) {
  if (platform::startChromiumBrowser(browserArgs(base, port)).empty()) return "";
  return platform::openURL("http://localhost:" + std::to_string(port) + "/");
}

std::string logMention(const Paths& p) {
  if (p.logFile.rfind(p.home + "/", 0) == 0) return "~" + p.logFile.substr(p.home.size());
  return p.logFile;
}

std::string olderCoreAlert(int port, const std::string& version) {
  return kOlderBefore + std::to_string(port) + kOlderVersion + version + kOlderAfter;
}

int run() {
  auto fail = [](const std::string& message) {
    platform::alert(kAlertTitle, message);
    return 1;
  };
  auto home = platform::homeFolder();
  if (!home.ok()) return fail(kNoHome);
  const Paths p = pathsFor(home.value);
  for (const std::string& dir : {p.bin, p.data, p.logDir})
    if (!makeFolders(dir)) return fail(kNoFolder + dir);

  const int port = portOf(p.data);
  if (listening(port)) {
    std::string running = runningVersion(port);
    if (running == kAppVersion || running == "?") {
      (void)openConsole(p.base, port);
      return 0;
    }
    // An older core saves and ends on /api/quit; the carried core then starts on the free port.
    // One that stays is left as it is: it has no window here, so the alert names what to end.
    if (!stopRunning(port)) return fail(olderCoreAlert(port, running));
  }

  auto installed = installCore(p.bin, coreImage());
  if (!installed.ok()) return fail(kCannotWrite);
  const std::string& path = installed.value;

  const std::string seeLog = std::string("\n") + kSeeLogBefore + logMention(p) + kSeeLogAfter;
  int logFd = ::open(p.logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (logFd >= 0) writeStartLine(logFd);
  platform::ChildOptions opts;
  opts.argv = {path, "-dir", p.data, "-nobrowser"};
  opts.dir = p.base;
  opts.outFd = logFd;
  auto child = platform::spawnChild(opts);
  if (!child.ok() && logFd >= 0) writeLogLine(logFd, kCannotStart + child.err);
  if (logFd >= 0) ::close(logFd);
  if (!child.ok()) return fail(kCannotStart + child.err + "\n" + kReinstall + seeLog);

  // The waiter blocks in waitpid until the core ends, which may be long after this process has
  // gone; it is detached, and the slot it offers into is shared with it. A wait that fails says
  // nothing about the core, so it offers nothing: the port and the deadline still decide.
  auto exited = std::make_shared<OneSlot<int>>();
  std::thread([pid = child.value, exited] {
    if (auto r = platform::waitChild(pid); r.ok()) exited->offer(r.value);
  }).detach();

  const auto deadline = Clock::now() + kStartWait;
  while (Clock::now() < deadline) {
    if (exited->take()) {
      // A core of our version took the port first (another launch at the same moment): this one
      // saw it and quit. Anything else on the port is not ours to open.
      if (runningVersion(port) == kAppVersion) {
        (void)openConsole(p.base, port);
        return 0;
      }
      return fail(kExitedAtOnce + seeLog);
    }
    if (listening(port)) {
      (void)openConsole(p.base, port);
      return 0;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return fail(kNoConsole + seeLog);
}

}  // namespace kvr::launcher
