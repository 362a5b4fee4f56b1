// The launcher: installs the core it carries under the user's application folder (named by its
// content hash, checked on every launch: core_install.h), starts it in its own session with its
// output in the log file, waits until the core's port answers and opens the console in an app
// window of a Chromium-family browser. Every problem ends in one alert. It never stops a core; it
// exits and leaves the core running.
//
// A core that already listens is asked its version first: the same version, or something that is
// not our core, only gets the console opened. A different version is asked to quit (POST
// /api/quit) before anything is written; once its port has closed, the carried core is installed
// and started as on a fresh launch. When it keeps the port, the alert names the port and what to
// close, and nothing is started or opened.
#pragma once

#include <string>
#include <vector>

namespace kvr::launcher {

inline constexpr const char* kAlertTitle = "KORVAN LIVE COUNTER";
inline constexpr const char* kLogName = "kvr.log";

// Alert texts.
inline constexpr const char* kNoHome = "ホームフォルダが見つかりません。";
inline constexpr const char* kNoFolder = "フォルダを作れません：";
inline constexpr const char* kCannotWrite = "KVR 本体を書き込めません。空き容量を確認してください。";
inline constexpr const char* kCannotStart = "KVR を起動できません：";
// After kCannotStart and the error: what the user can do about a core that does not start.
inline constexpr const char* kReinstall = "KVR をダウンロードし直して、入れ直してください。";
inline constexpr const char* kExitedAtOnce = "KVR が起動直後に終了しました。";
inline constexpr const char* kNoConsole = "KVR の操作画面が開けません。";
// "\n" + kSeeLogBefore + the log path + kSeeLogAfter ends the three alerts above.
inline constexpr const char* kSeeLogBefore = "詳しくは ";
inline constexpr const char* kSeeLogAfter = " を確認してください。";
// An older core that does not quit when asked: kOlderBefore + port + kOlderVersion + its version +
// kOlderAfter. It has no window on this desktop: it runs as a process named after its file, or in
// the terminal it was started from.
inline constexpr const char* kOlderBefore = "ポート ";
inline constexpr const char* kOlderVersion = " を古い KVR（Ver ";
inline constexpr const char* kOlderAfter =
    "）が使ったままで、終了しません。\n"
    "アクティビティモニタやシステムモニターで「KVR-core-」で始まるプロセスを終了するか、"
    "kvr-core を動かしているターミナルを閉じてから、もう一度起動してください。";

// Every folder and file the launcher uses, from the home folder and the platform's layout.
struct Paths {
  std::string home;
  std::string base;     // working folder of the core
  std::string bin;      // installed core files
  std::string data;     // the core's data folder (-dir)
  std::string logDir;
  std::string logFile;  // the core's standard output and error
  std::string browser;  // the console window's browser profile
};
Paths pathsFor(const std::string& home);

// The port the core will serve: httpPort of the data folder's config.json under the core's own
// rule (1...65535), anything else 8765.
int portOf(const std::string& dataDir);

// True when 127.0.0.1:port accepts a TCP connection within 300 ms.
bool listening(int port);

// The seven browser arguments of the console window, in order.
std::vector<std::string> browserArgs(const std::string& base, int port);

// Opens the console: an app window of Chrome, else Edge, else the default browser with the URL.
std::string openConsole(const std::string& base, int port);

// The log file as the alerts name it ("~/" for the home folder).
std::string logMention(const Paths& p);

// The alert for an older core (version as /api/info gave it) that keeps the port.
std::string olderCoreAlert(int port, const std::string& version);

// The whole launch; the value is the process's exit status (0 when the console was opened).
int run();

}  // namespace kvr::launcher
