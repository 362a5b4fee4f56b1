// config.json as the real core finds it at start: a file it cannot use is set aside under
// config.broken-<YYYYMMDD_HHMMSS>.json and logged before anything can write over it, and the core
// goes on with the defaults; a key of the wrong type is only that key's loss.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/core.h"

namespace {

namespace fs = std::filesystem;
using kvrtest::Core;

// The one config.broken-*.json of the data folder ("" when there is none, "many" for more).
std::string setAside(const Core& core) {
  std::string found;
  for (const auto& e : fs::directory_iterator(core.dir())) {
    std::string n = e.path().filename().string();
    if (!n.starts_with("config.broken-")) continue;
    if (!found.empty()) return "many";
    found = n;
  }
  return found;
}

TEST(CoreConfigFile, AnUnusableConfigIsSetAsideAndTheDefaultsServe) {
  enum class Kind { File, Oversize, Fifo, Folder };
  struct Case {
    const char* what;
    Kind kind;
    std::string text;  // File and Oversize: the bytes (Oversize pads them past 1 MiB)
  };
  const std::string full =
      R"({"httpPort":8799,"machineCount":3,"rank":{"server":"https://rank.example","token":"t0k"}})";
  const Case cases[] = {
      {"cut short", Kind::File, full.substr(0, full.size() / 2)},
      {"empty", Kind::File, ""},
      {"unparsable", Kind::File, "machineCount=3\n"},
      {"an array at the top", Kind::File, R"([{"machineCount":3}])"},
      {"a string at the top", Kind::File, R"("machineCount")"},
      {"larger than the loader takes", Kind::Oversize, R"({"machineCount":3})"},
      {"a named pipe", Kind::Fifo, ""},
      {"a folder", Kind::Folder, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Core core;
    const std::string path = core.path("config.json");
    fs::create_directories(core.dir());
    if (c.kind == Kind::Fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (c.kind == Kind::Folder) {
      fs::create_directories(path + "/inside");
    } else {
      core.writeConfig(c.text);
      if (c.kind == Kind::Oversize) {
        ASSERT_EQ(::truncate(path.c_str(), (1 << 20) + 1), 0);
      }
    }
    ASSERT_TRUE(core.start()) << core.out() << core.err();
    EXPECT_EQ(core.get("/api/info").json()["machineCount"], 1) << "the defaults";

    const std::string name = setAside(core);
    // config.broken-YYYYMMDD_HHMMSS.json
    ASSERT_EQ(name.size(), std::string("config.broken-20261231_235959.json").size()) << name;
    ASSERT_TRUE(name.ends_with(".json")) << name;
    EXPECT_FALSE(core.exists("config.json"));
    const std::string moved = core.path(name);
    switch (c.kind) {
      case Kind::File: EXPECT_EQ(core.file(name), c.text); break;
      case Kind::Oversize: EXPECT_EQ(fs::file_size(moved), (1u << 20) + 1); break;
      case Kind::Fifo: EXPECT_TRUE(fs::is_fifo(moved)); break;
      case Kind::Folder: EXPECT_TRUE(fs::exists(moved + "/inside")); break;
    }
    // One log line names the file, why and where it went.
    const std::string log = core.err();
    size_t at = log.find(path + " (");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("→ " + moved), std::string::npos) << line;
    EXPECT_GT(line.size(), path.size() + moved.size() + 8) << "a reason: " << line;

    // The next change writes a fresh file; the one set aside stays as it was.
    ASSERT_EQ(core.post("/api/config", R"({"machineCount":2})").status, 200);
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(setAside(core), name);
    if (c.kind == Kind::File) {
      EXPECT_EQ(core.file(name), c.text);
    }
    EXPECT_EQ(core.stop(SIGINT), 0);
  }
}

TEST(CoreConfigFile, AWronglyTypedKeyKeepsItsDefaultAndTheFileStays) {
  Core core;
  const std::string text = R"({"machineCount":"3","consoleLayout":"OBS_下部バー"})";
  core.writeConfig(text);
  ASSERT_TRUE(core.start()) << core.err();
  auto info = core.get("/api/info").json();
  EXPECT_EQ(info["machineCount"], 1);
  EXPECT_EQ(info["consoleLayout"], "OBS_下部バー") << "the other keys are taken";
  EXPECT_EQ(setAside(core), "");
  EXPECT_EQ(core.file("config.json"), text);
  EXPECT_EQ(core.err().find("退避"), std::string::npos) << core.err();
  EXPECT_EQ(core.stop(SIGINT), 0);
}

}  // namespace
