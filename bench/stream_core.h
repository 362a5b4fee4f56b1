// The real core as the stream benchmarks drive it: started from build/bin with a temporary data
// folder on a free port, asked over HTTP, its CPU time read from /proc, ended at the close.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs a server program as a child process and gives benchmarks the means to feed, question and
// measure it. A Core makes its temporary folder on construction; files written there before
// start() are what the server finds when it comes up. start() picks a port, spawns the program and
// returns once HTTP answers, after which requests and CPU readings make sense. The destructor
// kills the child and deletes the folder, log included, so anything wanted from it must be read
// earlier.
extern char** environ;

namespace kvrbench {

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The socket
// is closed again so that the server can bind the number; nothing holds it from then on, so ask
// right before the start.
inline int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  int port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Starts a program with an argument vector; its output goes to logPath.
inline pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& logPath,
                          int stdinFd = -1) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptor 1 must be opened before it is copied to 2; both then share one open file, and
  // appending keeps the output of earlier starts.
  posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdinFd, 0);
  // The pointers borrow the strings in argv, which outlive the call, and the list must end with a
  // null. args[0] has to be a path, as posix_spawn does not search PATH.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

class Core {
 public:
  Core() {
    char tmpl[] = "/tmp/kvr-bench-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~Core() {
    // The child has to be gone before its folder is removed, or it could still write there; the
    // error_code form keeps the destructor from throwing.
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Writes a file below the data folder (before the start: config.json, autosave/machine2.json).
  void writeFile(const std::string& rel, const std::string& text) const {
    std::filesystem::path p = std::filesystem::path(dir_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  std::string readFile(const std::string& rel) const {
    std::ifstream f(std::filesystem::path(dir_) / rel);
    // A file that cannot be opened gives an empty string.
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& rel) const {
    return std::filesystem::exists(std::filesystem::path(dir_) / rel);
  }

  // Asks every 50 ms for up to 30 seconds until /api/info answers 200. On a timeout the child
  // keeps running and pid_ stays set, so stop() or the destructor still ends it.
  bool start() {
    port_ = freePort();
    pid_ = spawnProgram({std::string(KVR_BIN_DIR) + "/kvr-core", "-dir", dir_, "-port",
                         std::to_string(port_), "-nobrowser"},
                        dir_ + "/core.log");
    if (pid_ < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto r = client().Get("/api/info"); r && r->status == 200) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void stop() {
    // Makes a second call harmless, and keeps -1 away from kill, where it would address every
    // process the caller may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
    // SIGKILL leaves the core no chance to save on exit. waitpid reaps it, and with pid_ cleared
    // start() can run again on the same folder with a new port.
    pid_ = -1;
  }

  // Each request gets its own client, so no connection is shared between calls.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }

  struct Answer {
    int status = 0;  // 0: no answer
    std::string body;
  };
  Answer get(const std::string& path) const {
    auto r = client().Get(path.c_str());
    return r ? Answer{r->status, r->body} : Answer{};
  }
  Answer post(const std::string& path, const std::string& body) const {
    auto r = client().Post(path.c_str(), body, "application/json");
    return r ? Answer{r->status, r->body} : Answer{};
  }

  // The core's user + system CPU time so far, in seconds (system only with systemOnly).
  double cpuSeconds(bool systemOnly = false) const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so counting starts after the last one. Skipping ") " makes the next word field
    // 3.
    auto p = s.rfind(')');
    if (p == std::string::npos) return 0;
    std::istringstream in(s.substr(p + 2));
    std::string field;
    unsigned long long ut = 0, st = 0;
    for (int i = 3; i <= 15; i++) {
      in >> field;
      // Field 14 is user time and field 15 system time, both in clock ticks: 250 and 50 ticks at
      // 100 per second give 3.0 seconds, or 0.5 for the system part alone.
      if (i == 14) ut = std::stoull(field);
      if (i == 15) st = std::stoull(field);
    }
    return static_cast<double>(systemOnly ? st : ut + st) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  int port() const { return port_; }
  const std::string& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

 private:
  std::string dir_;
  int port_ = 0;
  // Above 0 only while there is a child to end; -1 before the start, after stop() and when
  // spawning failed.
  pid_t pid_ = -1;
};

}  // namespace kvrbench
