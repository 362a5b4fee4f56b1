// kvr-core: options, banner, the data folder's lock, single-instance control, the interrupt task,
// then the HTTP server.
#include <chrono>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <curl/curl.h>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/instance.h"
#include "app/machine_save_file.h"
#include "app/options.h"
#include "base/version.h"
#include "base/plog.h"
#include "http/http.h"

namespace {

using namespace kvr;

void say(const std::string& line) {
  std::string s = line + "\n";
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

constexpr const char* kNotStopped =
    "前の KVR を終了できませんでした。黒いウィンドウを閉じてから起動し直してください。";

void sayReplacing(const std::string& runningVersion) {
  say("別のバージョンの KVR（" + runningVersion + "）が動いています。終了させて Ver " + kAppVersion +
      " を起動します…");
}

// Returns after one line or at once when standard input is closed.
void waitEnter() {
  say("Enterキーで終了");
  std::string line;
  std::getline(std::cin, line);
}

[[noreturn]] void quitNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

// The interrupt task: the handler only writes the signal number into a pipe; the task reads it and
// saves everything before the process ends.
int sigPipe[2] = {-1, -1};

void onSignal(int sig) {
  int saved = errno;
  char b = static_cast<char>(sig);
  [[maybe_unused]] ssize_t n = ::write(sigPipe[1], &b, 1);
  errno = saved;
}

void startSignalTask(std::shared_ptr<App> app) {
  if (::pipe2(sigPipe, O_CLOEXEC) != 0) return;
  std::thread([app] {
    char b;
    while (::read(sigPipe[0], &b, 1) < 0 && errno == EINTR) {
    }
    shutdownAndExit(*app, 0);
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

std::shared_ptr<App> build(const std::string& dir, int64_t port) {
  auto app = NewApp(dir);
  if (port > 0) app->cfg.HTTPPort = port;
  return app;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  // Under a file-size limit a write past it fails with EFBIG and is reported where it happens,
  // instead of ending the process in the middle of a save.
  ::signal(SIGXFSZ, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::string prog = argc > 0 ? argv[0] : "kvr-core";
  std::string defaultDir = exeDir() + "/data";
  ParsedOptions po = parseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                                  defaultDir, prog);
  if (po.exitStatus >= 0) {
    std::fputs(po.out.c_str(), stdout);
    std::fputs(po.err.c_str(), stderr);
    quitNow(po.exitStatus);
  }
  const Options& o = po.opts;

  const std::string rule(46, '=');
  say(rule);
  say(std::string("  ") + kAppName + "  Ver " + kAppVersion);
  say("  このウィンドウを閉じると終了します");
  say(rule);

  // One core per data folder: nothing of it is read before this core holds it.
  FolderClaim folder = claimDataFolder(o.Dir, kAppVersion,
                                       [](const FolderHolder& h) { sayReplacing(h.version); });
  if (folder.outcome == FolderClaim::Outcome::InUse) {
    const int p = folder.holder.port;
    say("このデータフォルダは別の KVR が使っています（ポート " + (p > 0 ? std::to_string(p) : "?") +
        "）");
    quitNow(1);
  }
  if (folder.outcome == FolderClaim::Outcome::NotStopped) {
    say(kNotStopped);
    waitEnter();
    quitNow(0);
  }
  if (folder.lock.state() == FolderLock::State::Failed)
    plog("データフォルダをロックできません: " + folder.lock.err());

  auto app = build(o.Dir, o.Port);
  const int port = static_cast<int>(app->cfg.HTTPPort);
  const std::string url = "http://localhost:" + std::to_string(port) + "/";

  if (probePort(port, 300)) {
    std::string v = runningVersion(port);
    if (v == kAppVersion) {
      say("既に起動しています。画面を開きます: " + url);
      openBrowser(url);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      quitNow(0);
    }
    sayReplacing(v);
    if (!stopRunning(port)) {
      say(kNotStopped);
      folder.lock.release();  // a core started meanwhile need not wait for this window
      waitEnter();
      quitNow(0);
    }
    // Load what the older core saved while quitting; the first App never started anything.
    app = build(o.Dir, o.Port);
  }

  say("データフォルダ: " + o.Dir);
  say("操作画面     : " + url);
  say("レイアウト編集: " + url + "editor");
  say("OBS用URLは 操作画面の [表示]→[OBS用URL] で確認できます");

  startSignalTask(app);

  if (app->cfg.OpenBrowser && !o.NoBrowser) {
    std::thread([url] {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      openBrowser(url);
    }).detach();
  }

  std::string err = Run(*app, [&folder](int listening) {
    if (std::string e = folder.lock.announce(listening, kAppVersion); !e.empty())
      plog("データフォルダのロックファイルに書けません: " + e);
  });
  plog("起動できません: " + err);
  folder.lock.release();
  waitEnter();
  quitNow(0);
}
