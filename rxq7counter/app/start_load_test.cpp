/*
 * Puts real files into a fresh temporary folder, runs the start's loaders on them, and checks what
 * reached the machine, the records or the config, whether the file still has its own name, and
 * what lies under the name brokenName gives. The calls pass the same fixed instant, so that name
 * can be worked out beforehand. For the same reason the loops remove the file set aside before the
 * next case: otherwise the name would be taken and the next file would go to the "-2" name
 * instead.
 */
#include "app/start_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/machine_save_file.h"
#include "base/timetext.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

class StartLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique part over the six X's, so the template has to be a writable string
    // and not a literal.
    std::string t = (fs::temp_directory_path() / "kvr-start-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string put(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a loader gets the path. An existing file is replaced.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Every file of the folder whose name starts with prefix.
  std::vector<std::string> named(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string n = e.path().filename().string();
      if (n.starts_with(prefix)) out.push_back(n);
    }
    // Directory order is unspecified; sorted names can be compared as a whole list.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir_;
};

constexpr int64_t kNoon = 1792411200000;  // a fixed instant; the stamp is its local time

TEST_F(StartLoad, BrokenNameKeepsTheFolderAndTheExtension) {
  // The stamp is local time, so it is computed here: a literal would hold in one time zone only.
  std::string stamp = localTimeText(kNoon, TimeFmt::StampSec);
  EXPECT_EQ(brokenName("/d/autosave/machine2.json", kNoon),
            "/d/autosave/machine2.broken-" + stamp + ".json");
  EXPECT_EQ(brokenName("/d/records.json", kNoon, 3), "/d/records.broken-" + stamp + "-3.json");
  // The dot in "/d.x" belongs to the folder. An extension counts only after the last slash, so the
  // stamp ends this name.
  EXPECT_EQ(brokenName("/d.x/noext", kNoon), "/d.x/noext.broken-" + stamp);
}

TEST_F(StartLoad, SettingAsideNeverReplacesAnEarlierBrokenFile) {
  std::string p = put("machine1.json", "first");
  std::string err;
  std::string a = setAsideBroken(p, kNoon, err);
  ASSERT_EQ(err, "");
  EXPECT_EQ(a, brokenName(p, kNoon));
  put("machine1.json", "second");
  std::string b = setAsideBroken(p, kNoon, err);  // the same second: the name is taken
  ASSERT_EQ(err, "");
  EXPECT_EQ(b, brokenName(p, kNoon, 2));
  EXPECT_EQ(read(a), "first");
  EXPECT_EQ(read(b), "second");
  EXPECT_FALSE(fs::exists(p));
  // Nothing to rename is a failure too: the result is empty and err is set.
  EXPECT_EQ(setAsideBroken(dir_ + "/none.json", kNoon, err), "");
  EXPECT_NE(err, "");
}

TEST_F(StartLoad, AnUnusableMachineFileIsSetAsideAndTheMachineStaysFresh) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"wrong type", R"({"state":{"games":"42"}})"},
      {"cut short", R"({"app":"RXQ7Counter","state":{"games":42,"bonus)"},
      {"empty", ""},
      {"not an object", "[]"},
  };
  for (const auto& c : cases) {
    std::string p = put("machine1.json", c.text);
    // A new machine for each case, so a zero cannot come from an earlier one.
    auto m = NewMachine(1);
    loadMachineAtStart(*m, p, kNoon);
    EXPECT_EQ(m->St.Games, 0) << c.what;
    EXPECT_FALSE(fs::exists(p)) << c.what;
    std::string aside = brokenName(p, kNoon);
    EXPECT_EQ(read(aside), c.text) << c.what;
    fs::remove(aside);
  }
}

TEST_F(StartLoad, AMachineFileLargerThanTheLoaderTakesIsSetAsideWhole) {
  std::string p = put("machine1.json", "");
  // truncate lengthens the empty file to one byte over the limit without the test having to write
  // that much.
  ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(kMaxMachineFile) + 1), 0);
  auto m = NewMachine(1);
  loadMachineAtStart(*m, p, kNoon);
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(fs::file_size(brokenName(p, kNoon)), kMaxMachineFile + 1);
}

TEST_F(StartLoad, GoodAndMissingFilesAreLeftWhereTheyAre) {
  std::string p = put("machine1.json", R"({"state":{"running":true,"games":42}})");
  auto m = NewMachine(1);
  loadMachineAtStart(*m, p, kNoon);
  EXPECT_EQ(m->St.Games, 42);
  EXPECT_TRUE(m->St.Running);
  // No such file: the 42 loaded before must survive, so a missing file does not reset the machine.
  loadMachineAtStart(*m, dir_ + "/machine2.json", kNoon);
  EXPECT_EQ(m->St.Games, 42);
  // The prefix would also match a "machine1.broken-..." file or a newly made machine2.json, so
  // this one check rules out both.
  EXPECT_EQ(named("machine"), std::vector<std::string>{"machine1.json"});
}

TEST_F(StartLoad, RecordsTheSameWay) {
  Records rec;
  std::string p = put("records.json", R"({"renDiffMax":{"k":120}})");
  loadRecordsAtStart(rec, p, kNoon);
  EXPECT_EQ(rec.RenDiffMax.at("k"), 120);
  EXPECT_TRUE(fs::exists(p));

  // One value of the wrong type makes the whole records file unusable, unlike the config, which is
  // taken key by key.
  for (const char* text : {R"({"renDiffMax":{"k":"120"}})", R"({"renDiffMax":{"k":1)", ""}) {
    Records fresh;
    put("records.json", text);
    loadRecordsAtStart(fresh, p, kNoon);
    EXPECT_TRUE(fresh.RenDiffMax.empty()) << text;
    EXPECT_FALSE(fs::exists(p)) << text;
    EXPECT_EQ(read(brokenName(p, kNoon)), text);
    fs::remove(brokenName(p, kNoon));
  }
}

TEST_F(StartLoad, AnUnusableConfigIsSetAsideAndTheConfigStaysAsItWas) {
  const std::string full = R"({"httpPort":8799,"machineCount":3,"rank":{"token":"t0k"}})";
  // Dropping five characters cuts inside the token, after "t". The port and the machine count
  // before the cut are complete, yet must not be taken. The last three texts are valid JSON but
  // not objects.
  const std::string cases[] = {full.substr(0, full.size() - 5), "", "{}x", "[1]", "3", "null"};
  for (const auto& text : cases) {
    std::string p = put("config.json", text);
    Config c = defaultConfig();
    c.MachineCount = 2;  // what the caller had before: kept
    loadConfigAtStart(c, p, kNoon);
    EXPECT_EQ(c.MachineCount, 2) << text;
    EXPECT_EQ(c.HTTPPort, kDefaultHTTPPort) << text;
    EXPECT_FALSE(fs::exists(p)) << text;
    EXPECT_EQ(read(brokenName(p, kNoon)), text);
    fs::remove(brokenName(p, kNoon));
  }
  // The loop has moved each file away, so the name is free for a folder, which is renamed aside as
  // a file would be.
  fs::create_directory(dir_ + "/config.json");
  Config c = defaultConfig();
  loadConfigAtStart(c, dir_ + "/config.json", kNoon);
  EXPECT_TRUE(fs::is_directory(brokenName(dir_ + "/config.json", kNoon))) << "not a regular file";
}

TEST_F(StartLoad, AConfigWithAWronglyTypedKeyIsTakenKeyByKey) {
  std::string p = put("config.json", R"({"httpPort":"8799","machineCount":3})");
  Config c = defaultConfig();
  loadConfigAtStart(c, p, kNoon);
  EXPECT_EQ(c.HTTPPort, kDefaultHTTPPort);
  EXPECT_EQ(c.MachineCount, 3);
  // A wrongly typed key does not make the file broken: it stays under its own name with nothing
  // beside it.
  EXPECT_EQ(named("config"), std::vector<std::string>{"config.json"});
  loadConfigAtStart(c, dir_ + "/missing.json", kNoon);
  EXPECT_EQ(c.MachineCount, 3);
}

}  // namespace
}  // namespace kvr
