// Files of the data folder that are not regular files, as a local attacker or an accident leaves
// them: a named pipe nobody writes to, a folder, under the name of a layout, a saved tally, a
// preset, a served picture or sound, or a file the start reads. Each request answers an error at
// once and the server keeps answering; at start such a file is set aside like a broken one and
// the core listens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/core.h"

namespace {

namespace fs = std::filesystem;
using kvrtest::Core;
using namespace std::chrono_literals;

// A request that must answer within a few seconds (a hang shows as status 0).
kvrtest::Response quickly(const Core& core, const std::string& method, const std::string& path) {
  return kvrtest::request(core.port(), method, path, "", {}, 5s);
}

TEST(CoreOddFiles, ANamedPipeUnderARequestedNameAnswersAnErrorAtOnce) {
  struct Case {
    const char* what;
    const char* file;  // in the data folder
    const char* method;
    const char* path;
    bool tree;  // a served tree, where a folder is listed rather than refused
  };
  const Case cases[] = {
      {"a layout", "layouts/odd.json", "GET", "/api/layout?name=odd", false},
      {"a saved tally", "saves/odd.json", "POST", "/api/load?name=odd&m=1", false},
      {"a preset", "machines/odd.json", "GET", "/api/machine/export?name=odd", false},
      {"a picture", "images/odd.png", "GET", "/img/odd.png", true},
      {"a piece of music", "BGM/odd.mp3", "GET", "/bgm/odd.mp3", true},
      {"a sound effect", "SE/odd.wav", "GET", "/se/odd.wav", true},
  };
  Core core;
  ASSERT_TRUE(core.start()) << core.err();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::mkfifo(core.path(c.file).c_str(), 0600), 0) << c.file;
    auto r = quickly(core, c.method, c.path);
    EXPECT_GE(r.status, 400) << "an error, not a hang: " << r.status << " " << r.body;
    EXPECT_TRUE(fs::is_fifo(core.path(c.file))) << "left where it is";
    fs::remove(core.path(c.file));
    if (c.tree) continue;
    fs::create_directories(core.path(c.file));  // a folder under the name: an error as well
    r = quickly(core, c.method, c.path);
    EXPECT_GE(r.status, 400) << "a folder: " << r.status << " " << r.body;
  }
  EXPECT_EQ(quickly(core, "GET", "/api/info").status, 200) << "the server still answers";
}

TEST(CoreOddFiles, ANamedPipeAtAFileTheStartReadsIsSetAsideAndTheCoreListens) {
  struct Case {
    const char* file;
    const char* asidePrefix;  // the set-aside name starts so, in the same folder
  };
  const Case cases[] = {
      {"autosave/machine1.json", "machine1.broken-"},
      {"records.json", "records.broken-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Core core;
    fs::path file = core.path(c.file);
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ASSERT_TRUE(core.start()) << core.err();
    EXPECT_EQ(quickly(core, "GET", "/api/info").status, 200);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "set aside";
    int aside = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
      if (e.path().filename().string().starts_with(c.asidePrefix) && fs::is_fifo(e.symlink_status())) aside++;
    }
    EXPECT_EQ(aside, 1);
    EXPECT_NE(core.err().find("読み込めないファイルを退避しました: " + file.string()), std::string::npos)
        << core.err();
  }
}

// The marker of installed example presets is read and appended to at start: a pipe there is
// passed over (it is not ours to move) and the core still listens.
TEST(CoreOddFiles, ANamedPipeAtThePresetMarkerDoesNotHoldUpTheStart) {
  Core core;
  fs::create_directories(core.path("machines"));
  ASSERT_EQ(::mkfifo(core.path("machines/.installed").c_str(), 0600), 0);
  ASSERT_TRUE(core.start()) << core.err();
  EXPECT_EQ(quickly(core, "GET", "/api/info").status, 200);
}

}  // namespace
