/*
 * Exercises the desktop layer with real processes, files and locks. Scratch folders carry the
 * process id, so test programs running side by side keep apart. Where a test needs to see what
 * would be started, it writes small shell scripts and points PATH at them through ScopedEnv.
 * Environment and working folder belong to the whole process, so the tests put them back before
 * going on.
 */
#include "base/platform.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomicfile.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// With "sh -c" the first argument after the script is $0, here the output file, and the other
// three are "$@". printf repeats its format for each of them, so the bars show where one argument
// ends.
TEST(Platform, RunWaitPassesArgumentsUntouched) {
  fs::path out = fs::temp_directory_path() / ("kvr-plat-" + std::to_string(::getpid()));
  // Characters a shell would act on reach the program as plain text.
  auto r = platform::runWait({"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.string(),
                              "a b", "$(touch /nonexistent)", ";|&"});
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.value, 0);
  std::string err;
  EXPECT_EQ(readFile(out.string(), err), "a b|$(touch /nonexistent)|;|&|");
  fs::remove(out);
  auto status = platform::runWait({"/bin/sh", "-c", "exit 7"});
  EXPECT_EQ(status.value, 7);
  // A program that cannot be started is an error, not an exit status, and so is an empty vector.
  EXPECT_FALSE(platform::runWait({"/no/such/program"}).ok());
  EXPECT_FALSE(platform::runWait({}).ok());
}

TEST(Platform, OpenerNeverTakesTheTargetAsAnOption) {
  auto args = platform::openerArgs("-x", true);
  ASSERT_FALSE(args.empty());
  // The target must be an element of its own at the end, whichever system's openerArgs is built
  // in: two elements on Linux, four on the Mac.
  EXPECT_EQ(args.back(), "-x");
  EXPECT_GE(args.size(), 2u);
}


// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value unsets the variable. The old value is copied before the change, as setenv may
  // invalidate the pointer from getenv; had_ keeps "was unset" apart from "was empty".
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

fs::path tempDir(const std::string& tag) {
  fs::path d = fs::temp_directory_path() / ("kvr-plat-" + tag + "-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left.
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void script(const fs::path& path, const std::string& body) {
  // The stream is a temporary, closed at the end of this statement. That matters because Linux
  // refuses to execute a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

TEST(Platform, SpawnedChildLeadsItsOwnSessionAndIsLeftToTheCaller) {
  fs::path d = tempDir("child");
  fs::path out = d / "out.txt";
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  platform::ChildOptions opts;
  // Each part shows one promise: both streams reach outFd, pwd shows the working folder, and read
  // meets the end of /dev/null at once, which prints "no-input".
  opts.argv = {"/bin/sh", "-c", "echo out; echo err >&2; pwd; read line || echo no-input; exit 5"};
  opts.dir = d.string();
  opts.outFd = fd;
  auto child = platform::spawnChild(opts);
  ::close(fd);
  ASSERT_TRUE(child.ok()) << child.err;
  // The child is not reaped yet, so its pid cannot have passed to another process.
  EXPECT_EQ(::getsid(child.value), child.value);
  // Nobody else reaps it: its exit status is ours to read.
  auto status = platform::waitChild(child.value);
  ASSERT_TRUE(status.ok()) << status.err;
  EXPECT_EQ(status.value, 5);
  std::string err;
  // Both streams share one file offset, so "err" lands after "out" instead of over it.
  EXPECT_EQ(readFile(out.string(), err), "out\nerr\n" + d.string() + "\nno-input\n");

  opts.argv = {"no-such-program-without-a-path"};
  EXPECT_FALSE(platform::spawnChild(opts).ok()) << "argv[0] is a path, never looked up on PATH";
  fs::remove_all(d);
}

TEST(Platform, HomeFolderIsAnAbsoluteHomeElseThePasswordDatabase) {
  {
    ScopedEnv home("HOME", "/some/where");
    auto h = platform::homeFolder();
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h.value, "/some/where");
  }
  // The null stands for an unset HOME; the cast gives the list a single element type.
  for (const char* value : {"relative/home", "", static_cast<const char*>(nullptr)}) {
    ScopedEnv home("HOME", value);
    auto h = platform::homeFolder();
    // The account running the test may have no usable entry in the password database, so failing
    // is allowed; a relative result is not.
    if (h.ok()) {
      EXPECT_EQ(h.value.substr(0, 1), "/") << (value ? value : "(unset)");
    }
  }
}

TEST(Platform, FindOnPathTakesOnlyExecutableFilesOfAbsoluteFolders) {
  fs::path d = tempDir("path");
  fs::create_directories(d / "a");
  fs::create_directories(d / "b");
  fs::create_directories(d / "rel");
  script(d / "rel" / "prog", "exit 0\n");
  std::ofstream(d / "a" / "prog") << "not executable";
  fs::create_directories(d / "a" / "dirprog");
  script(d / "b" / "prog", "exit 0\n");
  script(d / "b" / "dirprog", "exit 0\n");
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // From here the relative entry "rel" really leads to an executable prog, so finding b/prog
  // proves the entry was skipped, not merely missing.
  fs::current_path(d);
  {
    // The search passes two empty entries, then "rel", then a, where prog lacks the execute bit
    // and dirprog is a folder. Only b holds acceptable files.
    ScopedEnv path("PATH", ("::rel:" + (d / "a").string() + ":" + (d / "b").string()).c_str());
    EXPECT_EQ(platform::findOnPath("prog"), (d / "b" / "prog").string());
    EXPECT_EQ(platform::findOnPath("dirprog"), (d / "b" / "dirprog").string());
    EXPECT_EQ(platform::findOnPath("missing"), "");
    EXPECT_EQ(platform::findOnPath("b/prog"), "") << "a name, not a path";
  }
  fs::current_path(cwd, ec);
  fs::remove_all(d);
}

TEST(Platform, ShowFolderHandsOnlyFoldersToTheOpenerByAbsolutePath) {
  fs::path d = tempDir("show");
  fs::create_directories(d / "stub");
  fs::create_directories(d / "Show.app");
  fs::path log = d / "opener.log";
  // Writes each argument followed by a bar, then a newline for each call. The script is installed
  // under both openers' names, so the test fits either system.
  std::string record = "printf '%s|' \"$@\" >> '" + log.string() + "'; printf '\\n' >> '" + log.string() + "'\n";
  script(d / "stub" / "xdg-open", record);
  script(d / "stub" / "open", record);
  std::ofstream(d / "file.txt") << "a file";
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  fs::current_path(d);
  {
    ScopedEnv path("PATH", (d / "stub").string().c_str());
    EXPECT_NE(platform::showFolder((d / "file.txt").string()), "");
    EXPECT_NE(platform::showFolder((d / "missing").string()), "");
    EXPECT_EQ(platform::showFolder("Show.app"), "");
    std::string err;
    // showFolder does not wait for the opener, so the log is polled for up to 500 × 10 ms, about 5
    // seconds.
    ASSERT_TRUE([&] {
      for (int i = 0; i < 500; i++) {
        if (!readFile(log.string(), err).empty()) return true;
        ::usleep(10000);
      }
      return false;
    }());
    auto expected = platform::openerArgs((d / "Show.app").string(), true);
    std::string want;
    // Starts at 1 because the program's own name is not part of "$@".
    for (size_t i = 1; i < expected.size(); i++) want += expected[i] + "|";
    EXPECT_EQ(readFile(log.string(), err), want + "\n") << "only the folder, by its absolute path";
  }
  fs::current_path(cwd, ec);
  fs::remove_all(d);
}

TEST(Platform, FileLockIsExclusiveAndEndsWithItsDescriptor) {
  fs::path d = fs::temp_directory_path() / ("kvr-lock-" + std::to_string(::getpid()));
  // Creates the parent folder as well, which a.lock below needs.
  fs::create_directories(d / "folder.lock");
  const std::string path = (d / "a.lock").string();
  auto first = platform::lockFile(path);
  ASSERT_EQ(first.state, platform::FileLock::State::Held) << first.err;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "made owner-only";
  EXPECT_TRUE(::fcntl(first.fd, F_GETFD) & FD_CLOEXEC) << "a started program must not keep it";
  // Another open of the same file, even in this process, does not get it.
  EXPECT_EQ(platform::lockFile(path).state, platform::FileLock::State::Busy);
  ::close(first.fd);
  // The file is still there after the release: the lock lies in the open descriptor, not in the
  // file's existence.
  auto second = platform::lockFile(path);
  EXPECT_EQ(second.state, platform::FileLock::State::Held) << second.err;
  ::close(second.fd);
  auto notAFile = platform::lockFile((d / "folder.lock").string());
  EXPECT_EQ(notAFile.state, platform::FileLock::State::Failed);
  EXPECT_NE(notAFile.err, "");
  fs::remove_all(d);
}

}  // namespace
}  // namespace kvr
