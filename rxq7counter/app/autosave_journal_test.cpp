// The autosave's journal on disk: entries between folds, a shutdown fold, and a disk that fills up
// (a file size limit makes every write past it fail, as a full disk does, partial writes included).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "app/app.h"
#include "app/journal.h"
#include "app/start_load.h"
#include "base/atomicfile.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

class AutosaveJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "kvr-journal-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
    app_ = NewApp(dir_);
    AppLock lk(app_->mu);
    app_->slot(0).Start();
    app_->slot(0).HandleLine(dev_.line());
  }
  void TearDown() override { fs::remove_all(dir_); }

  void games(int n) {
    AppLock lk(app_->mu);
    for (int i = 0; i < n; i++) {
      dev_.in += 3;
      app_->slot(0).HandleLine(dev_.line());
      dev_.out += i % 3 == 0 ? 8 : 0;
      app_->slot(0).HandleLine(dev_.line());
    }
  }
  std::string stateNow() {
    AppLock lk(app_->mu);
    return nlohmann::ordered_json(app_->slot(0).St).dump();
  }
  bool unsaved() {
    AppLock lk(app_->mu);
    return app_->slot(0).unsaved();
  }
  // What the next start loads for machine 1.
  std::string stateLoaded() const {
    auto m = NewMachine(1);
    loadMachineAtStart(*m, machineFilePath(dir_, 1), 0);
    return nlohmann::ordered_json(m->St).dump();
  }
  uintmax_t journalSize() const { return fs::file_size(journalPathOf(machineFilePath(dir_, 1))); }
  uintmax_t machineSize() const { return fs::file_size(machineFilePath(dir_, 1)); }

  std::string dir_;
  std::shared_ptr<App> app_;
  testkit::Device dev_;
};

TEST_F(AutosaveJournal, SavesBetweenFoldsAppendAndLeaveTheMachineFileAlone) {
  games(3);
  ASSERT_EQ(autosave(*app_), "");
  const auto folded = machineSize();
  const auto header = journalSize();
  for (int k = 0; k < 3; k++) {
    games(2);
    ASSERT_EQ(autosave(*app_), "");
    EXPECT_EQ(stateLoaded(), stateNow()) << k;
  }
  EXPECT_EQ(machineSize(), folded);
  EXPECT_GT(journalSize(), header);
  // The shutdown folds: the journal is only its header again, the file holds the day.
  shutdown(*app_);
  EXPECT_EQ(stateLoaded(), stateNow());
  EXPECT_EQ(journalSize(), header);
  EXPECT_GT(machineSize(), folded);
}

// Past the limit every write fails with EFBIG (the signal it would raise is ignored here).
struct FileSizeLimit {
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit r = old;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

TEST_F(AutosaveJournal, AFullDiskKeepsTheMachineUnsavedAndTheFilesLoadable) {
  games(3);
  ASSERT_EQ(autosave(*app_), "");
  games(2);
  ASSERT_EQ(autosave(*app_), "");
  const std::string saved = stateNow();
  const auto journal = journalSize();
  {
    // Room for a few bytes of the next entry only: the append is cut short, then cut back.
    FileSizeLimit full(journal + 40);
    games(4);
    EXPECT_NE(autosave(*app_), "");
    EXPECT_TRUE(unsaved());
    EXPECT_EQ(journalSize(), journal);
    EXPECT_EQ(stateLoaded(), saved);
    // Retried as a fold, which fails too: the old pair stays as it was.
    games(1);
    EXPECT_NE(autosave(*app_), "");
    EXPECT_TRUE(unsaved());
    EXPECT_EQ(stateLoaded(), saved);
  }
  EXPECT_EQ(removeAtomicTemps(dir_ + "/autosave"), 0u) << "a failed fold leaves no temporary file";
  ASSERT_EQ(autosave(*app_), "");
  EXPECT_FALSE(unsaved());
  EXPECT_EQ(stateLoaded(), stateNow());
  games(2);
  ASSERT_EQ(autosave(*app_), "");
  EXPECT_EQ(stateLoaded(), stateNow());
}

TEST_F(AutosaveJournal, AJournalThatCannotBeAppendedToFoldsNextTime) {
  games(3);
  ASSERT_EQ(autosave(*app_), "");
  const std::string journalPath = journalPathOf(machineFilePath(dir_, 1));
  fs::remove(journalPath);
  fs::create_directories(journalPath);  // neither appended to nor replaced
  games(2);
  EXPECT_NE(autosave(*app_), "");
  EXPECT_TRUE(unsaved());
  fs::remove(journalPath);
  ASSERT_EQ(autosave(*app_), "");
  EXPECT_FALSE(unsaved());
  EXPECT_EQ(stateLoaded(), stateNow());
}

}  // namespace
}  // namespace kvr
