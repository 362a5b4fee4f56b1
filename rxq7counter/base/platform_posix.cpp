/*
 * Starts programs, waits for them, and finds folders, executables and file locks through POSIX
 * calls. Every start goes through spawn, which sets up the child's signals, descriptors and
 * session as SpawnHow asks. A started process has one owner who reaps it: a background thread for
 * spawnDetached, runWait itself, or the caller of spawnChild. What to run for opening a target or
 * showing an alert comes from openerArgs and alertArgs, which each system defines for itself.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/platform.h"

extern char** environ;

namespace kvr::platform {

namespace {

// The pointers borrow the strings of argv, which must stay alive and unchanged until the spawn
// call returns. The closing null is what ends the list for exec.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// The defaults are what runWait uses: the child stays in our session and is looked up on PATH.
// Without session, outFd is ignored.
struct SpawnHow {
  bool session = false;  // new session, standard input on /dev/null
  bool search = true;    // argv[0] without "/" is looked up on PATH
  int outFd = -1;        // with session: standard output and error (-1: /dev/null)
  std::string dir;       // working folder ("" keeps ours)
};

// On failure the value is pid 0, which waitpid would take as "any child of our process group", so
// check ok() before using it.
Result<pid_t> spawn(const std::vector<std::string>& argv, const SpawnHow& how) {
  if (argv.empty() || argv[0].empty()) return Result<pid_t>::fail("no program to start");
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals survive exec. Without these two flags, a child of a process that
  // ignores or blocks a signal would start out deaf to it too.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  if (how.session) {
    // Both systems this builds for have it; a child that shared our session would go down with
    // the terminal the launcher was started from.
    flags |= POSIX_SPAWN_SETSID;
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The actions run in the child in the order they are added, so outFd is copied to 1 and 2
    // before descriptors from 3 up are closed. The copies do not inherit close-on-exec.
    if (how.outFd >= 0) {
      posix_spawn_file_actions_adddup2(&fa, how.outFd, 1);
      posix_spawn_file_actions_adddup2(&fa, how.outFd, 2);
    } else {
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
  }
  // The change happens in the child only; our own working folder is shared by all threads and must
  // not move.
  if (!how.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, how.dir.c_str());
  // Only standard input, output and error reach the child: no socket or file of ours.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#elif defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  posix_spawnattr_setflags(&attr, flags);
  auto args = cArgs(argv);
  pid_t pid = 0;
  int rc = how.search ? posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ)
                      : posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // The spawn calls return the error number instead of setting errno, so the text is made from rc.
  if (rc != 0) return Result<pid_t>::fail("cannot start " + argv[0] + ": " + std::strerror(rc));
  return Result<pid_t>{pid, ""};
}

// Reaps the child, so a pid can be waited for only once. A child killed by SIGKILL (9) gives 137,
// the same value as a plain exit 137.
Result<int> waitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Result<int>::fail(std::string("waitpid: ") + std::strerror(errno));
  }
  if (WIFEXITED(status)) return Result<int>{WEXITSTATUS(status), ""};
  if (WIFSIGNALED(status)) return Result<int>{128 + WTERMSIG(status), ""};
  return Result<int>{-1, ""};
}

bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string spawnDetached(const std::vector<std::string>& argv) {
  SpawnHow how;
  how.session = true;
  auto r = spawn(argv, how);
  if (!r.ok()) return r.err;
  // Reap the child when it ends so it never lingers as a zombie.
  pid_t pid = r.value;
  // The thread holds only a copy of the pid, so it can outlive this call. It blocks until the
  // child ends, one thread for each running child.
  std::thread([pid] { (void)waitStatus(pid); }).detach();
  return "";
}

// An error means the program did not start or could not be waited for. A program that ran and
// failed is still ok(), so callers check the value as well.
Result<int> runWait(const std::vector<std::string>& argv) {
  auto r = spawn(argv, SpawnHow{});
  if (!r.ok()) return Result<int>::fail(r.err);
  return waitStatus(r.value);
}

Result<pid_t> spawnChild(const ChildOptions& opts) {
  SpawnHow how;
  how.session = true;
  how.search = false;
  // The child gets its own copies; the caller still owns outFd and closes it.
  how.outFd = opts.outFd;
  how.dir = opts.dir;
  return spawn(opts.argv, how);
}

Result<int> waitChild(pid_t pid) { return waitStatus(pid); }

std::string openURL(const std::string& url) { return spawnDetached(openerArgs(url, false)); }

std::string showFolder(const std::string& dir) {
  if (dir.empty() || !isDir(dir)) return "not a folder: " + dir;
  // An absolute path never reads as an option of the opener.
  std::string path = dir;
  if (path[0] != '/') {
    // From /tmp, "-x" becomes "/tmp/-x".
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return "no working folder";
    path = std::string(cwd) + "/" + path;
  }
  return spawnDetached(openerArgs(path, true));
}

Result<std::string> homeFolder() {
  const char* env = std::getenv("HOME");
  if (env && env[0] == '/') return Result<std::string>{env, ""};
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit. The entry's strings lie inside buf, so the
  // folder is copied into the result before buf goes away.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves found null, so
  // both are tested.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] != '/')
    return Result<std::string>::fail("no home folder");
  return Result<std::string>{found->pw_dir, ""};
}

std::string findOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "";
  size_t pos = 0;
  // With "/a:/b" (5 characters) pos goes 0, 3, 6 and the loop ends. An empty PATH still makes one
  // round, with an empty entry that is skipped.
  while (pos <= path.size()) {
    size_t end = path.find(':', pos);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(pos, end - pos);
    pos = end + 1;
    // Empty and relative entries would name programs of whatever folder we happen to be in.
    if (dir.empty() || dir[0] != '/') continue;
    std::string file = dir + "/" + name;
    struct stat st {};
    // Folders usually pass the X_OK test too, hence the check for a regular file. stat follows
    // links, so a link to a program counts.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0)
      return file;
  }
  return "";
}

void alert(const std::string& title, const std::string& message) {
  std::string text = message;
  for (char& c : text)
    if (c == '"') c = '\'';
  auto args = alertArgs(title, text);
  if (!args.empty()) {
    auto r = runWait(args);
    // 127 is the usual status for a command that could not be run, so the text goes to standard
    // error instead. Other statuses count as shown, since a dialog tool may return non-zero for
    // the way it was closed.
    if (r.ok() && r.value != 127) return;
  }
  std::string line = title + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

FileLock lockFile(const std::string& path) {
  // The state starts as Failed, so the error paths fill in only the text.
  FileLock out;
  // O_NOFOLLOW refuses a symbolic link as the last element, and O_NONBLOCK keeps the open from
  // hanging on a special file before fstat can refuse it. The mode applies only when the file is
  // created.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    out.err = "cannot open " + path + ": " + std::strerror(errno);
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    out.err = "not a regular file: " + path;
    return out;
  }
  int rc;
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK; only an interrupted call is
  // repeated.
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    out.state = FileLock::State::Held;
    out.fd = fd;
    return out;
  }
  // Saved first, because close may overwrite errno.
  int e = errno;
  ::close(fd);
  if (e == EWOULDBLOCK) {
    out.state = FileLock::State::Busy;
  } else {
    out.err = "cannot lock " + path + ": " + std::strerror(e);
  }
  return out;
}

}  // namespace kvr::platform
