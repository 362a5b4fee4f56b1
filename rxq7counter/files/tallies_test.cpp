/*
 * Exercises listing, deleting and renaming on real files, and case folding on plain strings. The
 * fixture gives each test a folder named after the process and the test, so parallel runs do not
 * meet. Tests fill it through put, which also sets a file's age, and read it back through names or
 * listSaves.
 */
#include "files/tallies.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/jsonio.h"

namespace kvr::tallies {
namespace {

namespace fs = std::filesystem;

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kvr-sessions-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id would add its files to the listing.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    // The owner's rights come back first, or a folder without write permission could not be
    // emptied. The error_code forms keep the teardown from throwing.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  void put(const std::string& name, const std::string& data, int ageMinutes = 0) {
    std::ofstream(dir / name) << data;
    // The temporary stream above is closed by the end of its statement, so no late write can move
    // the time set here.
    auto t = fs::file_time_type::clock::now() - std::chrono::minutes(ageMinutes);
    fs::last_write_time(dir / name, t);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& f : listSaves(root())) out.push_back(f.Name);
    return out;
  }
  std::string root() const { return dir.string(); }
  fs::path dir;
};

TEST_F(Sessions, ListsJsonFilesNewestFirst) {
  put("old.json", "12345", 120);
  put("new.json", "1", 0);
  put("mid.json", "12", 30);
  // This file, the text file and the folder below each fail a different condition: the suffix's
  // case, the suffix itself, and being a file at all.
  put("upper.JSON", "x");
  put("notes.txt", "x");
  fs::create_directories(dir / "folder.json");
  EXPECT_EQ(names(), (std::vector<std::string>{"new", "mid", "old"}));
  auto list = listSaves(root());
  EXPECT_EQ(list.back().Size, 5);
  ASSERT_EQ(list.back().Time.size(), 16u);  // YYYY-MM-DD hh:mm
  EXPECT_EQ(list.back().Time[4], '-');
  EXPECT_EQ(list.back().Time[13], ':');
  // The conversion goes through to_json, so the exact text below also shows that mtimeNs is not
  // sent.
  nlohmann::ordered_json j = list.back();
  EXPECT_EQ(j.dump(), R"({"name":"old","time":")" + list.back().Time + R"(","size":5})");
  EXPECT_TRUE(listSaves((dir / "missing").string()).empty());
}

TEST_F(Sessions, DeleteIgnoresOnlyAMissingFile) {
  put("a.json", "x");
  EXPECT_EQ(deleteSave(root(), "a"), "");
  EXPECT_FALSE(fs::exists(dir / "a.json"));
  EXPECT_EQ(deleteSave(root(), "a"), "");  // already gone
  fs::create_directories(dir / "d.json");  // a folder cannot be unlinked
  EXPECT_NE(deleteSave(root(), "d"), "");
  EXPECT_TRUE(fs::exists(dir / "d.json"));
}

TEST_F(Sessions, RenameAnswers) {
  put("Day1.json", "content");
  put("Other.json", "other");
  struct Case {
    const char* from;
    const char* to;
    const char* err;  // "" = success
    const char* name;
  };
  const Case cases[] = {
      {"", "x", "タイトルを入れてください", ""},
      {"Day1", " \u3000 ", "タイトルを入れてください", ""},
      {"..", "x", "タイトルを入れてください", ""},
      {"Nope", "x", "元のデータが見つかりません", ""},
      {"Day1", "Other", "同じタイトルのデータがもうあります：Other", ""},
      {"Day1", "Day1", "", "Day1"},
      {"Day1", "  Day1\u3000", "", "Day1"},
  };
  for (const auto& c : cases) {
    auto r = renameSave(root(), c.from, c.to);
    EXPECT_EQ(r.err, c.err) << c.from << " -> " << c.to;
    // A failed rename leaves the value empty, hence the empty names in the failing rows.
    EXPECT_EQ(r.value, c.name) << c.from << " -> " << c.to;
  }
  EXPECT_TRUE(fs::exists(dir / "Day1.json"));
  EXPECT_TRUE(fs::exists(dir / "Other.json"));

  // The slash and the colon each become an underscore, so a title cannot lead into another folder.
  auto r = renameSave(root(), "Day1", "a/b:c");
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.value, "a_b_c");
  std::ifstream in(dir / "a_b_c.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "content");
  EXPECT_FALSE(fs::exists(dir / "Day1.json"));
}

TEST_F(Sessions, CaseOnlyRetitle) {
  put("Day1.json", "x");
  // On this (case-sensitive) volume day1 does not exist yet: a plain rename.
  auto r = renameSave(root(), "Day1", "day1");
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.value, "day1");
  EXPECT_EQ(names(), std::vector<std::string>{"day1"});
  // A hard link stands in for a case-insensitive volume: the "existing" file is the source.
  fs::create_hard_link(dir / "day1.json", dir / "DAY1.json");
  // Renaming between two hard links of one file succeeds and leaves both names, so only the answer
  // is checked here.
  r = renameSave(root(), "day1", "DAY1");
  EXPECT_TRUE(r.ok()) << r.err;
  // Same file but not merely a case change: still refused.
  fs::create_hard_link(dir / "DAY1.json", dir / "other.json");
  r = renameSave(root(), "DAY1", "other");
  EXPECT_EQ(r.err, "同じタイトルのデータがもうあります：other");
}

// The accented, Greek and full-width rows need one of the UTF-8 locales; without it fold changes
// ASCII letters only.
TEST(SessionsCase, SimpleCaseFolding) {
  EXPECT_TRUE(sameIgnoringCase("Day1", "dAY1"));
  EXPECT_FALSE(sameIgnoringCase("Day1", "Day2"));
  EXPECT_FALSE(sameIgnoringCase("Day", "Day1"));
  EXPECT_TRUE(sameIgnoringCase("タイトル", "タイトル"));
  EXPECT_TRUE(sameIgnoringCase("ÀÉ", "àé"));
  EXPECT_TRUE(sameIgnoringCase("ΣΑΣ", "σας"));      // final sigma folds like sigma
  EXPECT_TRUE(sameIgnoringCase("ＡＢＣ", "ａｂｃ"));  // full-width letters
  EXPECT_FALSE(sameIgnoringCase("ア", "あ"));         // kana are not letter case
}

}  // namespace
}  // namespace kvr::tallies
