/*
 * Checks saving and loading of machine files on a real temporary folder, made anew for each test
 * and removed after it. Machines get their content from device lines or from small JSON texts,
 * then pass through the writer and the loader. The cases cover a full round trip, the repair of
 * incomplete files, the running flag, loads that fail, and both sides of the size limit.
 */
#include "app/machine_save_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/atomicfile.h"
#include "base/jsonio.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

class MachineFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string of our own.
    std::string t = (fs::temp_directory_path() / "kvr-mf-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string put(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // caller can read the file at once.
    std::ofstream(p) << text;
    return p;
  }
  std::string dir_;
};

TEST_F(MachineFileTest, WrittenFileReadsBackTheSameSettingsAndState) {
  auto m = NewMachine(1);
  m->Start();
  // The first line sets the baseline; the next two raise one counter by 3 (100 to 103) and the one
  // after it by 8 (20 to 28).
  m->HandleLine("$CNT,1,100,20,0,0,0,0");
  m->HandleLine("$CNT,2,103,20,0,0,0,0");
  m->HandleLine("$CNT,3,103,28,0,0,0,0");
  m->Set.Name = "北斗 <台>";
  m->Set.Countdown[3] = 7;
  std::string path = dir_ + "/machine1.json";
  ASSERT_EQ(writeMachine(*m, path), "");
  EXPECT_EQ(removeAtomicTemps(dir_), 0u);  // the writer left no temporary file

  auto j = jsonio::parse(std::string(std::istreambuf_iterator<char>(std::ifstream(path).rdbuf()), {}));
  ASSERT_TRUE(j.ok());
  EXPECT_EQ(j.value["app"], "RXQ7Counter");
  EXPECT_EQ(j.value["version"], "2.0.51");
  // A date of 10 characters, a space and a time of 8 make 19.
  EXPECT_EQ(j.value["saved"].get<std::string>().size(), 19u);

  auto n = NewMachine(1);
  int64_t epoch = n->Epoch;
  ASSERT_EQ(loadMachineEx(*n, path, true), "");
  // Comparing the encoded texts covers whatever is serialised, so a field that is written but not
  // read back shows up here.
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(n->Set)),
            jsonio::encode(nlohmann::ordered_json(m->Set)));
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(n->St)),
            jsonio::encode(nlohmann::ordered_json(m->St)));
  EXPECT_EQ(n->Epoch, epoch + 1);
}

TEST_F(MachineFileTest, RepairsMissingPointsAndPhase) {
  std::string p = put("m.json", R"({"settings":{"name":"x"},"state":{"games":12,"running":true}})");
  auto m = NewMachine(2);
  ASSERT_EQ(loadMachineEx(*m, p, true), "");
  EXPECT_EQ(m->Set.Name, "x");
  EXPECT_EQ(m->Set.InPerGame, DefaultSettings().InPerGame);  // missing keys keep the defaults
  EXPECT_EQ(m->St.Games, 12);
  EXPECT_EQ(m->St.Phase, "normal");
  ASSERT_EQ(m->St.Points.size(), 1u);
  EXPECT_EQ(m->St.Points[0].G, 0);
  EXPECT_EQ(m->St.Points[0].D, 0);
  EXPECT_EQ(m->St.Points[0].K, 0);
  EXPECT_EQ(m->St.Points[0].P, -1);
  EXPECT_TRUE(m->St.Running);
}

TEST_F(MachineFileTest, RunningFlagStaysWhenNotTakenFromTheFile) {
  std::string p = put("m.json", R"({"state":{"running":false,"games":3}})");
  auto m = NewMachine(1);
  m->Start();
  // The flags disagree on purpose, here true against false and below false against true, so taking
  // the file's flag would fail either way.
  ASSERT_EQ(loadMachineEx(*m, p, false), "");
  EXPECT_TRUE(m->St.Running);
  EXPECT_EQ(m->St.Games, 3);
  m->Stop();
  std::string q = put("n.json", R"({"state":{"running":true}})");
  ASSERT_EQ(loadMachineEx(*m, q, false), "");
  EXPECT_FALSE(m->St.Running);
}

TEST_F(MachineFileTest, BrokenOrMissingFileLeavesTheMachineAlone) {
  auto m = NewMachine(1);
  m->Set.Name = "keep";
  m->HandleLine("$CNT,1,100,20,0,0,0,0");
  int64_t epoch = m->Epoch;
  // Three ways to fail: text that is not JSON, a field of the wrong type, and a root that is not
  // an object.
  for (const char* text : {"{broken", R"({"state":{"games":"many"}})", "[]"}) {
    std::string p = put("bad.json", text);
    EXPECT_NE(loadMachineEx(*m, p, true), "") << text;
    EXPECT_EQ(m->Set.Name, "keep") << text;
    EXPECT_EQ(m->Epoch, epoch) << text;
  }
  EXPECT_NE(loadMachineEx(*m, dir_ + "/none.json", true), "");
  // The device baseline survives a good load too.
  std::string good = put("good.json", R"({"state":{"games":1}})");
  ASSERT_EQ(loadMachineEx(*m, good, true), "");
  EXPECT_TRUE(m->Raw.Have);
  EXPECT_EQ(m->Raw.In, 100u);
}

TEST_F(MachineFileTest, BytesTheLoaderWouldRefuseAreNeverWritten) {
  std::string p = put("machine1.json", R"({"state":{"games":42}})");
  // One byte over the limit. The refusal rests on the size alone, and the old file with 42 games
  // must still load.
  std::string e = writeMachineBytes(p, std::string(kMaxMachineFile + 1, ' '));
  EXPECT_EQ(e, std::string(kMachineFileTooLarge) + ": " + p);
  auto m = NewMachine(1);
  ASSERT_EQ(loadMachineEx(*m, p, true), "");
  EXPECT_EQ(m->St.Games, 42);
  EXPECT_EQ(removeAtomicTemps(dir_), 0u);  // nothing was begun
  // The largest the loader takes is still written.
  std::string most = R"({"state":{"games":7}})";
  // Trailing spaces are legal JSON whitespace, so the text grows to exactly the limit and still
  // decodes to 7 games.
  most.resize(kMaxMachineFile, ' ');
  EXPECT_EQ(writeMachineBytes(p, most), "");
  ASSERT_EQ(loadMachineEx(*m, p, true), "");
  EXPECT_EQ(m->St.Games, 7);
}

}  // namespace
}  // namespace kvr
