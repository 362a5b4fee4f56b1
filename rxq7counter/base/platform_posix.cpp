#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/platform.h"

extern char** environ;

namespace kvr::platform {

namespace {

std::vector<char*> cArgs(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

Result<pid_t> spawn(const std::vector<std::string>& argv, bool detached) {
  if (argv.empty() || argv[0].empty()) return Result<pid_t>::fail("no program to start");
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  if (detached) {
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  // Only standard input, output and error reach the child: no socket or file of ours.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#elif defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  posix_spawnattr_setflags(&attr, flags);
  auto args = cArgs(argv);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Result<pid_t>::fail("cannot start " + argv[0] + ": " + std::strerror(rc));
  return Result<pid_t>{pid, ""};
}

int waitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::string spawnDetached(const std::vector<std::string>& argv) {
  auto r = spawn(argv, true);
  if (!r.ok()) return r.err;
  // Reap the child when it ends so it never lingers as a zombie.
  pid_t pid = r.value;
  std::thread([pid] { waitStatus(pid); }).detach();
  return "";
}

Result<int> runWait(const std::vector<std::string>& argv) {
  auto r = spawn(argv, false);
  if (!r.ok()) return Result<int>::fail(r.err);
  return Result<int>{waitStatus(r.value), ""};
}

std::string openURL(const std::string& url) { return spawnDetached(openerArgs(url, false)); }

std::string showFolder(const std::string& dir) { return spawnDetached(openerArgs(dir, true)); }

}  // namespace kvr::platform
