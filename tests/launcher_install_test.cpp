// The Linux install rules: "cmake --install" of the product tree puts the launcher, a desktop entry
// naming it by its installed path (never the staging folder) and the icon below the prefix.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "launcher_env.h"

// Runs the build tree's install step in a child process and inspects the files it leaves, once
// straight into a temporary prefix and once through DESTDIR. The helper returns the child's exit
// status and hands back its combined output, which the test prints if the install fails.
extern char** environ;

namespace {

using launchertest::slurp;
namespace fs = std::filesystem;

#ifndef __APPLE__

// Runs cmake --install with DESTDIR set (or not); the exit status.
int install(const std::string& prefix, const std::string& destdir, std::string& output) {
  std::vector<std::string> envs;
  // An inherited DESTDIR is dropped, or it would redirect the unstaged case and compete with the
  // staged one's own value.
  for (char** e = environ; *e; e++)
    if (std::string(*e).rfind("DESTDIR=", 0) != 0) envs.push_back(*e);
  if (!destdir.empty()) envs.push_back("DESTDIR=" + destdir);
  std::vector<char*> envp;
  // These pointers borrow the strings' buffers, so they are taken only once envs has stopped
  // growing.
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{KVR_CMAKE, "--install", KVR_BUILD_DIR, "--prefix", prefix};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char tmpl[] = "/tmp/kvr-install-log-XXXXXX";
  int fd = ::mkstemp(tmpl);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Both streams share one open file and so one offset: neither overwrites the other.
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fd);
  int st = -1;
  if (rc == 0) ::waitpid(pid, &st, 0);
  output = slurp(tmpl);
  ::unlink(tmpl);
  // -1 covers a failed spawn and a child ended by a signal, so 0 means cmake itself exited with
  // success.
  return rc == 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(LauncherInstall, PutsTheLauncherItsDesktopEntryAndIconBelowThePrefix) {
  struct Case {
    const char* what;
    bool staged;  // with DESTDIR
  };
  for (const Case c : {Case{"straight into the prefix", false}, Case{"staged with DESTDIR", true}}) {
    SCOPED_TRACE(c.what);
    char tmpl[] = "/tmp/kvr-install-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    const std::string prefix = root + "/usr local";
    const std::string stage = c.staged ? root + "/stage" : "";
    std::string output;
    ASSERT_EQ(install(prefix, stage, output), 0) << output;
    // DESTDIR goes in front of the absolute prefix: with root /tmp/x, staged files land below
    // "/tmp/x/stage/tmp/x/usr local", unstaged ones below "/tmp/x/usr local".
    const std::string top = stage + prefix;

    const std::string launcher = top + "/bin/kvr-launcher";
    struct stat st {};
    ASSERT_EQ(::stat(launcher.c_str(), &st), 0) << output;
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binaries.
    EXPECT_TRUE(slurp(launcher) == slurp(std::string(KVR_BIN_DIR) + "/kvr-launcher"));
    EXPECT_FALSE(fs::exists(top + "/bin/kvr-core")) << "the launcher carries the core";

    std::string entry = slurp(top + "/share/applications/kvr.desktop");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    // Each is searched with a newline on both sides, so only a complete line matches.
    for (const std::string line : {"Type=Application", "Name=KORVAN LIVE COUNTER", "Icon=kvr",
                                   "Terminal=false"})
      EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line;
    // The path the launcher has once installed, quoted because of the space.
    EXPECT_NE(entry.find("\nExec=\"" + prefix + "/bin/kvr-launcher\"\n"), std::string::npos) << entry;
    EXPECT_TRUE(fs::is_regular_file(top + "/share/icons/hicolor/scalable/apps/kvr.svg"));
    std::string png = slurp(top + "/share/icons/hicolor/256x256/apps/kvr.png");
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

#endif

}  // namespace
