#include "base/atomicfile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kvr {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kvr-atomic-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(AtomicFile, WritesReplacesAndLeavesNoTemporary) {
  std::string path = (dir / "a.json").string();
  ASSERT_EQ(writeFileAtomic(path, "first"), "");
  ASSERT_EQ(writeFileAtomic(path, std::string("sec\0ond", 7)), "");
  std::string err;
  EXPECT_EQ(readFile(path, err), std::string("sec\0ond", 7));
  EXPECT_EQ(err, "");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFile, OwnerOnlyFromTheFirstByteEvenOverAWideTemporary) {
  std::string path = (dir / "config.json").string();
  // A left-over temporary file readable by everyone must not pass its permissions on.
  ASSERT_EQ(writeFileAtomic(path + ".tmp.seed", "x"), "");
  fs::rename(path + ".tmp.seed", path + ".tmp");
  fs::permissions(path + ".tmp", fs::perms::all);
  ASSERT_EQ(writeFileAtomic(path, "{\"token\":\"secret\"}", 0600), "");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFile, FailureKeepsTheOldFile) {
  std::string path = (dir / "keep.json").string();
  ASSERT_EQ(writeFileAtomic(path, "old"), "");
  // The temporary name is taken by a folder: the write fails and the target is untouched.
  fs::create_directory(path + ".tmp");
  EXPECT_NE(writeFileAtomic(path, "new"), "");
  std::string err;
  EXPECT_EQ(readFile(path, err), "old");
  EXPECT_NE(writeFileAtomic((dir / "missing" / "x.json").string(), "x"), "");
}

TEST_F(AtomicFile, ReadFileErrors) {
  std::string err;
  EXPECT_EQ(readFile((dir / "none").string(), err), "");
  EXPECT_NE(err, "");
  std::string path = (dir / "big").string();
  ASSERT_EQ(writeFileAtomic(path, std::string(100, 'x')), "");
  EXPECT_EQ(readFile(path, err, 99), "");
  EXPECT_NE(err, "");
}

}  // namespace
}  // namespace kvr
