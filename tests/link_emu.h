// The counter-board emulator (build/bin/rxq7-emu) as a child process of a test: started with an
// argument vector, told what to do through its standard input, killed and restarted at will.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace linktest {

class Emu {
 public:
  Emu() = default;
  Emu(const Emu&) = delete;
  Emu& operator=(const Emu&) = delete;
  ~Emu() { kill(); }

  // Starts the emulator publishing itself at link; false when it could not start or publish.
  bool start(const std::string& link, std::vector<std::string> args = {}) {
    kill();
    link_ = link;
    int in[2];
    if (pipe(in) != 0) return false;
    std::vector<std::string> argv = {std::string(KVR_BIN_DIR) + "/rxq7-emu"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(link);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    struct stat before{};
    bool had = lstat(link.c_str(), &before) == 0;
    int rc = posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    if (rc != 0) {
      close(in[1]);
      pid_ = -1;
      return false;
    }
    ctl_ = in[1];
    fcntl(ctl_, F_SETFD, FD_CLOEXEC);
    // Published when the link is new (or replaced) and points at a character device.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      struct stat l{}, t{};
      if (lstat(link.c_str(), &l) == 0 && (!had || l.st_ino != before.st_ino) &&
          stat(link.c_str(), &t) == 0 && S_ISCHR(t.st_mode)) {
        return true;
      }
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // One control line (see rxq7-emu -h): "send TEXT", "sendraw TEXT", "reply CMD MODE", "hangup MS",
  // "stall on|off".
  void control(const std::string& line) {
    std::string l = line + "\n";
    if (ctl_ >= 0) (void)!write(ctl_, l.data(), l.size());
  }

  // Returns once every control line sent so far has acted (false after a generous deadline).
  bool sync() {
    std::string mark = link_ + ".mark." + std::to_string(++marks_);
    ::unlink(mark.c_str());
    control("mark " + mark);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::access(mark.c_str(), F_OK) == 0) {
        ::unlink(mark.c_str());
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Stops (on) or resumes the flow from the computer to the board ("stall on|off"): while stopped
  // a write to the board waits for room, no command reaches the board, and its reports keep
  // flowing. Returns once the emulator has acted (false after a generous deadline).
  bool stall(bool on) {
    control(on ? "stall on" : "stall off");
    return sync();
  }

  // Kills the emulator at once (no clean-up of its own): the device is gone.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (ctl_ >= 0) close(ctl_);
    ctl_ = -1;
  }

  bool running() const { return pid_ > 0; }

 private:
  std::string link_;
  pid_t pid_ = -1;
  int ctl_ = -1;
  int marks_ = 0;
};

}  // namespace linktest
