#include "app/line_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/timetext.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kDay = 24 * 60 * 60 * 1000;

std::vector<std::string> header() { return {"!baseline", "!settings {}"}; }

std::string slurp(const std::string& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string dayOf(int64_t ms) { return localTimeText(ms, TimeFmt::DateTime).substr(0, 10); }

TEST(LineLog, AFileStartsWithTheHeaderAndTimesNeverGoBack) {
  LineLog log;
  const int64_t t = 1'767'139'200'000;  // an instant within one local day wherever the test runs
  log.addIfOpen(t, "!baseline");         // a mark alone opens nothing
  EXPECT_TRUE(log.take().empty());
  log.add(t + 1000, "$CNT,1,10,0,0,0,0,0", header);
  log.add(t + 500, "!start", header);  // the clock stepped back
  log.addIfOpen(t + 2000, "!baseline");
  auto b = log.take();
  ASSERT_EQ(b.size(), 1u);
  const std::string ms = std::to_string(t + 1000);
  EXPECT_EQ(b[0].bytes, ms + " !baseline\n" + ms + " !settings {}\n" + ms + " $CNT,1,10,0,0,0,0,0\n" +
                            ms + " !start\n" + std::to_string(t + 2000) + " !baseline\n");
  EXPECT_EQ(b[0].day, dayOf(t + 1000));
  // The next entries of the same run and day need no header again; the next day's file does.
  log.add(t + 3000, "!stop", header);
  log.add(t + 3000 + kDay, "!start", header);
  b = log.take();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].bytes, std::to_string(t + 3000) + " !stop\n");
  EXPECT_EQ(b[1].bytes.find(" !baseline\n"), std::to_string(t + 3000 + kDay).size());
  EXPECT_NE(b[1].day, b[0].day);
}

TEST(LineLog, FilesAreOwnerOnlyCappedPerDayAndKeptSevenDays) {
  char tmpl[] = "/tmp/kvr-lines-XXXXXX";
  std::string dir = std::string(mkdtemp(tmpl)) + "/lines";
  const int64_t t = 1'767'139'200'000;
  // An old day and one still inside the seven kept; a file of another machine is not ours.
  fs::create_directories(dir);
  std::string old = lineLogPath(dir, 2, dayOf(t - 7 * kDay));
  std::string kept = lineLogPath(dir, 2, dayOf(t - 6 * kDay));
  std::string other = lineLogPath(dir, 3, dayOf(t - 30 * kDay));
  for (const auto& p : {old, kept, other}) std::ofstream(p) << "0 !start\n";

  std::string line(1000, 'x');
  std::string bytes;
  for (int i = 0; i < 70 * 1024; i++) bytes += line + "\n";  // about 70 MB
  std::string note;
  ASSERT_EQ(writeLineBatches(dir, 2, {LineLog::Batch{dayOf(t), bytes, t}}, note), "");
  std::string path = lineLogPath(dir, 2, dayOf(t));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_LE(static_cast<size_t>(st.st_size), kLineLogMaxDay);
  EXPECT_GT(static_cast<size_t>(st.st_size), kLineLogMaxDay - 1001);
  EXPECT_EQ(slurp(path).back(), '\n');  // cut on a line boundary
  EXPECT_NE(note.find(path), std::string::npos);
  note.clear();
  ASSERT_EQ(writeLineBatches(dir, 2, {LineLog::Batch{dayOf(t), "1 !stop\n", t}}, note), "");
  EXPECT_EQ(note, "") << "said once";

  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(other));
  fs::remove_all(fs::path(dir).parent_path());
}

TEST(LineLog, AFifoInADaysPlaceIsAnErrorNeverAWait) {
  char tmpl[] = "/tmp/kvr-lines-XXXXXX";
  std::string dir = std::string(mkdtemp(tmpl)) + "/lines";
  const int64_t t = 1'767'139'200'000;
  fs::create_directories(dir);
  std::string path = lineLogPath(dir, 1, dayOf(t));
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string note;
  // Nobody reads the FIFO: a blocking open would wait here for good.
  std::string err = writeLineBatches(dir, 1, {LineLog::Batch{dayOf(t), "0 !start\n", t}}, note);
  EXPECT_NE(err.find(path), std::string::npos) << err;
  fs::remove_all(fs::path(dir).parent_path());
}

}  // namespace
}  // namespace kvr
