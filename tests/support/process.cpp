/*
 * Starts programs for tests with posix_spawnp and collects what they print through files. spawn()
 * builds the environment and the redirections and returns a Child that owns the process; run()
 * adds the wait, reads the files and removes the temporary ones. The pid marks ownership: positive
 * means a process still to be reaped, and wait(), a move or a failed start leaves -1.
 */
#include "support/process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace kvrtest {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string tempPath(const char* what) {
  static std::atomic<int> counter{0};
  // The pid separates test programs running at once, the counter the calls within one.
  return (std::filesystem::temp_directory_path() /
          ("kvr-proc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "." + what))
      .string();
}

bool sameName(const std::string& a, const std::string& b) {
  // The = is part of the comparison, so PATH=/bin matches PATH=/usr but not PATHEXT=x.
  return a.substr(0, a.find('=') + 1) == b.substr(0, b.find('=') + 1);
}

}  // namespace

Child::Child(Child&& o) noexcept : pid(o.pid), outPath(std::move(o.outPath)), errPath(std::move(o.errPath)) {
  o.pid = -1;
}

Child::~Child() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    wait();
  }
}

int Child::wait() {
  if (pid <= 0) return -1;
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  // A reaped pid may be given to another process, so it is dropped before the destructor could
  // kill it.
  pid = -1;
  // Exit code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

std::string Child::out() const { return slurp(outPath); }
std::string Child::err() const { return errPath.empty() ? "" : slurp(errPath); }

Child spawn(const std::vector<std::string>& argv, const SpawnOptions& opts) {
  Child c;
  c.outPath = opts.out.empty() ? tempPath("out") : opts.out;
  if (!opts.errToOut) c.errPath = tempPath("err");

  std::vector<std::string> args = argv, envs;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    bool replaced = false;
    for (const auto& x : opts.env) replaced = replaced || sameName(v, x);
    if (!replaced) envs.push_back(v);
  }
  for (const auto& x : opts.env) envs.push_back(x);
  std::vector<char*> cargv, cenv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, opts.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (opts.errToOut) {
    // Sharing descriptor 1 means one file offset, so the two streams don't overwrite each other.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 2, c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // The actions run in order, so relative in and out paths are still resolved in the test's
  // folder.
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
  // A program named without a folder is looked up on PATH.
  int rc = argv.empty() ? EINVAL
                        : ::posix_spawnp(&c.pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) c.pid = -1;
  return c;
}

RunResult run(const std::vector<std::string>& argv, const SpawnOptions& opts) {
  Child c = spawn(argv, opts);
  RunResult r;
  r.status = c.wait();
  r.out = c.out();
  r.err = c.err();
  if (opts.out.empty()) std::filesystem::remove(c.outPath);
  if (!c.errPath.empty()) std::filesystem::remove(c.errPath);
  return r;
}

}  // namespace kvrtest
