// What a writer cut off by kill -9 leaves behind: hidden temporary files of the atomic writer in
// the folders it writes. The next start removes them before it writes anything, says how many,
// and leaves every other file alone (a player's "*.tmp" among them).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/core.h"

namespace {

namespace fs = std::filesystem;
using kvrtest::Core;

TEST(CoreLeftoverTemps, TheWritersLeftoversGoAtStartAndNothingElse) {
  Core core;
  const char* leftovers[] = {
      ".config.json.kvr-tmp-q3ZxT0",
      ".records.json.kvr-tmp-000001",
      "autosave/.machine1.json.kvr-tmp-AbCdEf",
      "saves/.日曜.json.kvr-tmp-zzzzzz",
      "layouts/.main.json.kvr-tmp-A1b2C3",
      "machines/.maker__model.json.kvr-tmp-XyZ123",
      "images/.photo.png.kvr-tmp-Q1w2E3",
      "images/a/b/c/d/.deep.png.kvr-tmp-R4t5Y6",
  };
  const char* kept[] = {
      "x.tmp",
      "images/x.tmp",
      "saves/.notes.kvr-tmp-",      // not the writer's: no unique part
      "layouts/main.json.kvr-tmp-A1b2C3",  // not hidden
  };
  for (const char* f : leftovers) core.writeFile(f, "cut off");
  for (const char* f : kept) core.writeFile(f, "a player's");
  ASSERT_TRUE(core.start()) << core.err();
  for (const char* f : leftovers) EXPECT_FALSE(core.exists(f)) << f;
  for (const char* f : kept) EXPECT_EQ(core.file(f), "a player's") << f;
  EXPECT_NE(core.err().find("一時ファイルを 8 個削除しました"), std::string::npos) << core.err();
  EXPECT_EQ(core.stop(SIGINT), 0);

  // Nothing left over at the next start: no second line (the log file keeps the first run's).
  ASSERT_TRUE(core.start()) << core.err();
  const std::string log = core.err();
  const size_t first = log.find("一時ファイルを");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("一時ファイルを", first + 1), std::string::npos) << log;
}

}  // namespace
