#include "files/tally_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/atomicfile.h"


namespace kvr::tallies {
namespace {

namespace fs = std::filesystem;

// A tally of the test's own form: {"games":N,"pad":"..."}; the pad makes it as large as asked.
std::string tally(int64_t games, size_t bytes = 0) {
  std::string head = "{\"games\":" + std::to_string(games) + ",\"pad\":\"";
  size_t fill = bytes > head.size() + 2 ? bytes - head.size() - 2 : 0;
  return head + std::string(fill, 'x') + "\"}";
}

// The index's reader, counting the files it opens; the summary takes "games" from the text.
struct CountingIo {
  std::map<std::string, int> opened;  // file name -> opens
  int total() const {
    int n = 0;
    for (const auto& [name, k] : opened) n += k;
    return n;
  }
  IndexIo io() {
    IndexIo io;
    io.readFile = [this](const std::string& path, std::string& err) {
      opened[fs::path(path).filename().string()]++;
      return readFile(path, err);
    };
    // Only the head is looked at: the pad of a large file costs no parsing.
    io.summarize = [](std::string_view text) {
      constexpr std::string_view head = "{\"games\":";
      if (!text.starts_with(head)) return Result<TallySummary>::fail("not a tally");
      TallySummary s;
      s.Games = std::stoll(std::string(text.substr(head.size(), 20)));
      s.MachineName = "m";
      return Result<TallySummary>{s, ""};
    };
    return io;
  }
};

class TallyIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "kvr-index-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  void put(const std::string& title, const std::string& text) {
    std::ofstream(savePath(dir_, title)) << text;
  }
  std::vector<ListedSave> list() {
    std::string writeErr;
    auto l = listIndexed(dir_, io_.io(), writeErr);
    EXPECT_EQ(writeErr, "");
    return l;
  }
  std::string dir_;
  CountingIo io_;
};

TEST_F(TallyIndexTest, AListingOfTwoHundredLargeSavesReadsOnlyWhatItHasNotSeen) {
  for (int k = 0; k < 200; k++) put("day" + std::to_string(k), tally(k, 1 << 20));
  auto first = list();
  ASSERT_EQ(first.size(), 200u);
  EXPECT_EQ(io_.total(), 200) << "each file read once to be indexed";

  io_.opened.clear();
  auto second = list();
  EXPECT_EQ(io_.total(), 0) << "no file body read";
  ASSERT_EQ(second.size(), 200u);
  // Files of one modification time may come in any order: compare by name.
  auto games = [](const std::vector<ListedSave>& l) {
    std::map<std::string, int64_t> g;
    for (const auto& s : l) g[s.File.Name] = s.Entry.Sum.Games;
    return g;
  };
  EXPECT_EQ(games(second), games(first));
  EXPECT_EQ(games(first).at("day42"), 42);

  // A changed file is read again (its size changes here; its time changes in any case).
  put("day7", tally(777));
  fs::remove(savePath(dir_, "day8"));
  io_.opened.clear();
  auto third = list();
  EXPECT_EQ(io_.opened, (std::map<std::string, int>{{"day7.json", 1}}));
  ASSERT_EQ(third.size(), 199u);
  for (const auto& s : third) {
    EXPECT_NE(s.File.Name, "day8");
    if (s.File.Name == "day7") {
      EXPECT_EQ(s.Entry.Sum.Games, 777);
    }
  }
  // The deleted file's entry is gone from the index file too.
  EXPECT_EQ(TallyIndex::load(dir_).entries().count("day8"), 0u);
  EXPECT_EQ(TallyIndex::load(dir_).entries().size(), 199u);
}

TEST_F(TallyIndexTest, EntriesKeepTheListsKeysAndOrderAndAddTheSummary) {
  put("old", tally(5));
  put("broken", "{not json");
  auto l = list();
  ASSERT_EQ(l.size(), 2u);
  for (const auto& s : l) {
    auto j = nlohmann::ordered_json(s);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "time", "size", "auto", "games", "bigCount",
                                              "regCount", "diff", "machineName"}));
    EXPECT_EQ(j["name"], s.File.Name);
    EXPECT_EQ(j["auto"], false);
    EXPECT_EQ(j["games"], s.File.Name == "old" ? 5 : 0);
  }
  // A file that is not a tally is listed with zeros, and not read again.
  io_.opened.clear();
  (void)list();
  EXPECT_EQ(io_.total(), 0);
}

TEST_F(TallyIndexTest, ABrokenIndexCostsOnlyARereading) {
  put("a", tally(1));
  (void)list();
  std::ofstream(dir_ + "/" + kIndexFile) << "{\"files\":[";
  io_.opened.clear();
  auto l = list();
  EXPECT_EQ(io_.total(), 1);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].Entry.Sum.Games, 1);
  EXPECT_FALSE(l[0].File.Name.starts_with("."));  // the index is not listed
}

TEST_F(TallyIndexTest, PruningRemovesOnlyTheOldestAutomaticSnapshotsOfThatMachine) {
  auto idx = TallyIndex::load(dir_);
  for (int k = 0; k < 5; k++) {
    put("s" + std::to_string(k), tally(k));
    ASSERT_EQ(idx.putAuto("s" + std::to_string(k), 1, TallySummary{}, dir_), "");
  }
  put("other", tally(9));
  ASSERT_EQ(idx.putAuto("other", 2, TallySummary{}, dir_), "");
  put("mine", tally(9));
  // s1 was overwritten by someone else after it was marked: it is no longer the snapshot.
  put("s1", tally(1111));
  pruneAuto(idx, dir_, 1, 2);
  for (const auto& [name, there] : std::map<std::string, bool>{
           {"s0", false}, {"s1", true}, {"s2", false}, {"s3", true}, {"s4", true},
           {"other", true}, {"mine", true}}) {
    EXPECT_EQ(fs::exists(savePath(dir_, name)), there) << name;
  }
  EXPECT_EQ(idx.entries().count("s1"), 0u) << "re-read as a user's file";
  EXPECT_TRUE(idx.entries().at("s4").Auto);
}

TEST_F(TallyIndexTest, FreeTitlesSkipEveryKindOfFile) {
  EXPECT_EQ(freeTitle(dir_, "t"), "t");
  put("t", "x");
  fs::create_directory(savePath(dir_, "t-2"));
  EXPECT_EQ(freeTitle(dir_, "t"), "t-3");
}

}  // namespace
}  // namespace kvr::tallies
