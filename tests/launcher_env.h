// End-to-end harness for the launcher: the real launcher run with HOME in a temporary folder and a
// PATH that holds only recording stand-ins (the opener, the dialog tools, the browsers, or macOS's
// open and osascript). Each stand-in is a /bin/sh script of shell built-ins that appends its
// argument vector to calls.log and exits with the status it was made with.
//
//   LauncherEnv env;                              // layout of the desktop layer under test
//   env.writeConfig(R"({"httpPort":9000})");      // data folder's config.json
//   env.stub("google-chrome");                    // a browser on PATH
//   auto r = env.run();                           // r.status, r.err (standard error)
//   env.calls();                                  // [["google-chrome", "--user-data-dir=…", …]]
//
// With carryStandIn() the launcher under test is kvr-launcher-stand-in-test, whose carried core is
// one interpreter line naming "stand-in-core" of the core's working folder (the base folder): the
// kernel runs what standIn(...) put there, with the core's path and arguments after it.
//
// The test process is made a subreaper, so a core the launcher leaves running becomes our child:
// cores() finds it through /proc, and the destructor stops and reaps every one that is left.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rxq7auth/crypto.h"
#include "support/core.h"
#include "support/peer.h"

namespace launchertest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The core the launcher carries, as the build stripped it.
inline const std::string& coreImage() {
  static const std::string bytes = slurp(KVR_LAUNCHER_CORE_IMAGE);
  return bytes;
}

// The core kvr-launcher-stand-in-test carries, made beside the stripped core.
inline const std::string& standInImage() {
  static const std::string bytes =
      slurp(std::filesystem::path(KVR_LAUNCHER_CORE_IMAGE).parent_path().string() + "/stand-in-core");
  return bytes;
}

// An installed name, computed here on our own: "KVR-core-" + 12 hex digits of its SHA-256.
inline std::string coreName(const std::string& image) {
  return "KVR-core-" + kvr::hexEncode(kvr::sha256(image)).substr(0, 12);
}
inline std::string coreName() { return coreName(coreImage()); }

inline std::string readLink(const std::string& path) {
  std::error_code ec;
  auto t = fs::read_symlink(path, ec);
  return ec ? "" : t.string();
}

// A process the launcher started, as /proc shows it.
struct Proc {
  pid_t pid = 0;
  std::vector<std::string> argv;
};

// Which desktop layer the launcher under test was built with.
enum class Layer { Linux, Mac };

class LauncherEnv {
 public:
  explicit LauncherEnv(Layer layer = Layer::Linux, const std::string& homeName = "home")
      : layer_(layer) {
    static bool reaper = [] { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }();
    EXPECT_TRUE(reaper);
    char tmpl[] = "/tmp/kvr-launch-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    home_ = root_ + "/" + homeName;
    fs::create_directories(home_);
    fs::create_directories(root_ + "/stub");
    env_["HOME"] = home_;
    env_["PATH"] = root_ + "/stub";
    env_["LANG"] = "C.UTF-8";
  }
  ~LauncherEnv() {
    for (const Proc& p : cores()) ::kill(p.pid, SIGKILL);
    // Cores that ended (or were just killed) are ours to reap.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      pid_t r = ::waitpid(-1, nullptr, WNOHANG);
      if (r < 0) break;
      if (r == 0) std::this_thread::sleep_for(20ms);
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  LauncherEnv(const LauncherEnv&) = delete;
  LauncherEnv& operator=(const LauncherEnv&) = delete;

  const std::string& root() const { return root_; }
  const std::string& home() const { return home_; }
  std::string dataHome() const {
    auto it = env_.find("XDG_DATA_HOME");
    return it != env_.end() && !it->second.empty() && it->second[0] == '/' ? it->second
                                                                            : home_ + "/.local/share";
  }
  std::string base() const {
    if (layer_ == Layer::Mac) return home_ + "/Library/Application Support/KVR";
    return dataHome() + "/KVR";
  }
  std::string bin() const { return base() + "/bin"; }
  std::string data() const { return base() + "/data"; }
  std::string logFile() const {
    if (layer_ == Layer::Mac) return home_ + "/Library/Logs/KVR/kvr.log";
    auto it = env_.find("XDG_STATE_HOME");
    std::string state = it != env_.end() && !it->second.empty() && it->second[0] == '/'
                            ? it->second
                            : home_ + "/.local/state";
    return state + "/KVR/kvr.log";
  }
  std::string corePath() const { return bin() + "/" + coreName(standIn_ ? standInImage() : coreImage()); }

  void carryStandIn() { standIn_ = true; }
  // The program the stand-in core hands its start to: a /bin/sh script of body, or, when raw is
  // set, body's bytes as they are (something that is no program).
  void standIn(const std::string& body, bool raw = false) const {
    const std::string path = base() + "/stand-in-core";
    spit(path, raw ? body : "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }

  void setEnv(const std::string& k, const std::string& v) { env_[k] = v; }
  void unsetEnv(const std::string& k) { env_.erase(k); }
  void writeConfig(const std::string& json) const { spit(data() + "/config.json", json); }

  // A stand-in on PATH that records its arguments and exits with status; body runs before that.
  void stub(const std::string& name, int status = 0, const std::string& body = "") const {
    std::string path = root_ + "/stub/" + name;
    spit(path, "#!/bin/sh\n"
               "{ printf '%s' \"${0##*/}\"; for a; do printf '\\037%s' \"$a\"; done; printf '\\036'; } >> '" +
                   root_ + "/calls.log'\n" + body + "exit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
  }

  // Every stand-in call so far, program name first.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    std::string all = slurp(root_ + "/calls.log");
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\036', pos);
      if (end == std::string::npos) break;
      std::vector<std::string> call;
      std::string rec = all.substr(pos, end - pos);
      size_t p = 0;
      while (true) {
        size_t q = rec.find('\037', p);
        call.push_back(rec.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) break;
        p = q + 1;
      }
      out.push_back(call);
      pos = end + 1;
    }
    return out;
  }

  // Detached stand-ins (the browsers, the opener) may still be starting when the launcher ends.
  bool waitCalls(size_t n) const {
    return kvrtest::waitUntil([&] { return calls().size() >= n; }, 20s);
  }

  struct Run {
    int status = -1;  // -1: did not end in time
    std::string out, err;
  };
  // Runs the launcher to its end with exactly the environment set here.
  Run run(std::chrono::milliseconds deadline = 90s) const {
    std::string program = std::string(KVR_BIN_DIR) + "/kvr-launcher";
    if (layer_ == Layer::Mac) program = std::string(KVR_BIN_DIR) + "/../tests/kvr-launcher-mac-test";
    if (standIn_) program = std::string(KVR_BIN_DIR) + "/../tests/kvr-launcher-stand-in-test";
    std::vector<std::string> envs;
    for (const auto& [k, v] : env_) envs.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string outPath = root_ + "/launcher.out", errPath = root_ + "/launcher.err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, root_.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    Run r;
    if (rc != 0) return r;
    auto end = std::chrono::steady_clock::now() + deadline;
    int st = 0;
    while (true) {
      pid_t w = ::waitpid(pid, &st, WNOHANG);
      if (w == pid) {
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
  }

  // Running processes whose program is a file of our install folder.
  std::vector<Proc> cores() const {
    std::vector<Proc> out;
    const std::string prefix = bin() + "/";
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
      pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::string exe = readLink("/proc/" + std::to_string(pid) + "/exe");
      if (exe.rfind(prefix, 0) != 0) continue;
      Proc p;
      p.pid = pid;
      std::string cmd = slurp("/proc/" + std::to_string(pid) + "/cmdline");
      size_t pos = 0;
      while (pos < cmd.size()) {
        size_t z = cmd.find('\0', pos);
        if (z == std::string::npos) z = cmd.size();
        p.argv.push_back(cmd.substr(pos, z - pos));
        pos = z + 1;
      }
      out.push_back(p);
    }
    ::closedir(d);
    return out;
  }

  // Ends a core the launcher left running the way the desktop does (SIGINT: it saves) and reaps it.
  int stopCore(pid_t pid) const {
    ::kill(pid, SIGINT);
    int st = 0;
    auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      pid_t w = ::waitpid(pid, &st, WNOHANG);
      if (w == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      if (w < 0) return -1;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  // Files of a folder, sorted ("" entries never).
  static std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  Layer layer_;
  bool standIn_ = false;
  std::string root_, home_;
  std::map<std::string, std::string> env_;
};

// A file exactly as large as the carried core but with other bytes: a script that records its
// arguments and working folder in record and exits with status, should it ever be started.
inline std::string sameSizeCore(const std::string& record, int status) {
  std::string script = "#!/bin/sh\n{ for a; do printf '%s\\n' \"$a\"; done; printf 'cwd=%s\\n' \"$PWD\"; } > '" +
                       record + "'\nexit " + std::to_string(status) + "\n#";
  std::string out = script;
  out.resize(coreImage().size(), '#');
  return out;
}

// The stand-in for another program on a port (tests/support/peer.h).
using kvrtest::jsonAnswer;
using kvrtest::Peer;

// The seven arguments of the console window for the base folder and port.
inline std::vector<std::string> consoleArgs(const std::string& base, int port) {
  return {"--user-data-dir=" + base + "/browser",
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-background-timer-throttling",
          "--disable-renderer-backgrounding",
          "--disable-backgrounding-occluded-windows",
          "--app=http://localhost:" + std::to_string(port) + "/"};
}

inline std::string consoleURL(int port) { return "http://localhost:" + std::to_string(port) + "/"; }

}  // namespace launchertest
