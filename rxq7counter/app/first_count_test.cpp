/*
 * Checks that an app's first count is noted once, is stored in the folder's config.json and
 * survives both a reset and a new start. One slot is fed board lines by hand, and
 * noteFirstCountLocked and welcomeDueLocked are asked between them under the app lock.
 */
#include "app/first_count.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/slot.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

std::string fileText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(FirstCount, IsRecordedOnceInTheConfigurationAndOutlivesAReset) {
  std::string t = (fs::temp_directory_path() / "kvr-first-XXXXXX").string();
  const std::string dir = ::mkdtemp(t.data());
  {
    auto a = NewApp(dir);
    AppLock lk(a->mu);
    Slot& s = a->slot(2);
    s.Start();
    s.HandleLine("$CNT,1,10,0,0,0,0,0,1,0,0");  // the first line is the baseline: nothing counted
    EXPECT_FALSE(noteFirstCountLocked(*a));
    EXPECT_TRUE(welcomeDueLocked(*a));
    EXPECT_FALSE(fs::exists(dir + "/config.json"));
    // The third field goes from 10 to 11, one above the baseline, so this line makes the first
    // count.
    s.HandleLine("$CNT,2,11,0,0,0,0,0,1,0,0");
    EXPECT_FALSE(welcomeDueLocked(*a)) << "a count is enough, before the flag is stored";
    EXPECT_TRUE(noteFirstCountLocked(*a));
    EXPECT_FALSE(noteFirstCountLocked(*a)) << "only the first time";
    EXPECT_NE(fileText(dir + "/config.json").find("\"counted\": true"), std::string::npos);
    s.runCommand(MachineCmd{"reset", false, false, false});
    EXPECT_FALSE(noteFirstCountLocked(*a));
    EXPECT_TRUE(a->cfg.Counted);
    EXPECT_FALSE(welcomeDueLocked(*a)) << "a new count does not bring the welcome back";
  }
  // The block above has let go of the first app, so Counted here comes from what the folder holds.
  auto again = NewApp(dir);
  EXPECT_TRUE(again->cfg.Counted);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kvr
