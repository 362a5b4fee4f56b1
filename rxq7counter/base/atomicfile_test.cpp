/*
 * Exercises the atomic writer, the cleanup of its temporary files and the guarded reader on a real
 * folder made anew for each fixture test. Most writer tests end by comparing the folder's complete
 * list of names, which shows that the target is there and that no temporary file stayed behind.
 * Failures are provoked with means of the system itself: a folder in the way, a file-size limit, a
 * writer dropped early. The table of names at the middle needs no folder, as it only tests the
 * pattern.
 */
#include "base/atomicfile.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvr {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep parallel runs apart; remove_all clears what an
    // earlier run with the same id may have left.
    dir = fs::temp_directory_path() / ("kvr-atomic-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& rel) const { return (dir / rel).string(); }
  // Written with a plain stream and not with the writer under test, so leftovers and users' files
  // can be set up under any name.
  void put(const std::string& rel, const std::string& data) { std::ofstream(dir / rel) << data; }
  std::string slurp(const std::string& rel) {
    std::string err;
    // The error is dropped, so an unreadable file looks empty here; tests that care about the
    // error call readFile themselves.
    return readFile(at(rel), err);
  }
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

mode_t modeOf(const std::string& path) {
  struct stat st {};
  // lstat looks at the name itself, so a link would show its own mode and not its target's.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST_F(AtomicFileTest, WritesReplacesAndLeavesNoTemporary) {
  std::string path = at("a.json");
  ASSERT_EQ(writeFileAtomic(path, "first"), "");
  EXPECT_EQ(slurp("a.json"), "first");
  // The length is given because the text holds a zero byte: 3 + 1 + 3 = 7. Without it the string
  // would end after "sec".
  ASSERT_EQ(writeFileAtomic(path, std::string("sec\0ond", 7)), "");
  std::string err;
  EXPECT_EQ(readFile(path, err), std::string("sec\0ond", 7));
  EXPECT_EQ(err, "");
  EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
  // The exact mode, whatever umask the tests run under.
  EXPECT_EQ(modeOf(path), 0644u);
}

TEST_F(AtomicFileTest, OwnerOnlyFromTheFirstByteEvenOverAWideTemporary) {
  std::string path = at("config.json");
  // A file readable by everyone under a temporary-looking name passes nothing on.
  put("config.json.tmp", "x");
  fs::permissions(path + ".tmp", fs::perms::all);
  {
    // While the secret is being written, the only file holding it is owner-only.
    AtomicFile f;
    ASSERT_EQ(f.open(dir.string(), "config.json", 0600), "");
    ASSERT_TRUE(f.write("{\"token\":"));
    int temps = 0;
    for (const auto& n : names()) {
      // "config.json.tmp" has no leading dot and is skipped here, so its wide mode does not
      // disturb the check.
      if (!isAtomicTempName(n)) continue;
      temps++;
      EXPECT_EQ(modeOf(at(n)), 0600u) << n;
    }
    // Without this count the loop would also pass if it had found no temporary file at all.
    EXPECT_EQ(temps, 1);
    ASSERT_TRUE(f.write("\"secret\"}"));
    ASSERT_EQ(f.commit(path), "");
  }
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(slurp("config.json"), "{\"token\":\"secret\"}");
  ASSERT_EQ(writeFileAtomic(path, "{}", 0600), "");
  // The mode comes from the new temporary file, which takes the old one's place.
  EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(AtomicFileTest, FailureKeepsTheOldFile) {
  ASSERT_EQ(writeFileAtomic(at("keep.json"), "old"), "");
  // The final name is taken by a folder: the write fails, the folder and the old file stay.
  fs::create_directories(dir / "taken.json" / "inside");
  // The temporary file is created and written; only the rename over the folder fails, and the
  // destructor then removes it.
  EXPECT_NE(writeFileAtomic(at("taken.json"), "new"), "");
  EXPECT_TRUE(fs::is_directory(dir / "taken.json" / "inside"));
  EXPECT_EQ(slurp("keep.json"), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"keep.json", "taken.json"}));
  // Here the failure comes earlier: with no folder to hold it, the temporary file cannot be
  // created.
  EXPECT_NE(writeFileAtomic(at("missing/x.json"), "x"), "");
}

TEST_F(AtomicFileTest, AWriterDroppedWithoutCommitKeepsTheOldFile) {
  put("pic.png", "old");
  {
    AtomicFile f;
    ASSERT_EQ(f.open(dir.string(), "pic.png"), "");
    ASSERT_TRUE(f.write("half"));
    EXPECT_EQ(names().size(), 2u);  // the old file and the temporary one
    // Dropped without a commit, as when an upload breaks off.
  }
  EXPECT_EQ(slurp("pic.png"), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"pic.png"});
}

TEST_F(AtomicFileTest, ShortWriteKeepsTheOldFileAndLeavesNothing) {
  put("pic.png", "old");
  // A file-size limit makes the write fail part way, like a full disk.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. Once it is ignored,
  // write returns an error instead.
  auto prevSig = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards. Of the 8192
  // bytes 1024 fit, and the write after them fails.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string err = writeFileAtomic(at("pic.png"), std::string(8192, 'n'));
  std::string streamed;
  {
    AtomicFile f;
    std::string e = f.open(dir.string(), "pic.png");
    bool first = f.write(std::string(8192, 'n'));
    bool later = f.write("more");  // ignored once a write failed
    streamed = f.commit(at("pic.png"));
    // EXPECT and not ASSERT within this block: an early return would skip the two calls that
    // restore the limit and the signal.
    EXPECT_EQ(e, "");
    EXPECT_FALSE(first);
    EXPECT_FALSE(later);
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, prevSig);
  EXPECT_NE(err, "");
  // commit returns the error kept from the failed write and never gets as far as the rename.
  EXPECT_NE(streamed, "");
  EXPECT_EQ(slurp("pic.png"), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"pic.png"});
}

TEST_F(AtomicFileTest, ConcurrentWritersOfOneNameNeverMix) {
  // Each text is one letter repeated over 1 MiB, so a single byte from the other writer would show
  // in the comparison.
  std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  std::string path = at("x.png");
  std::thread t1([&] { for (int i = 0; i < 5; i++) EXPECT_EQ(writeFileAtomic(path, a), ""); });
  std::thread t2([&] { for (int i = 0; i < 5; i++) EXPECT_EQ(writeFileAtomic(path, b), ""); });
  t1.join();
  t2.join();
  std::string got = slurp("x.png");
  // Which thread renames last is up to the scheduler; either text is right as long as it is whole.
  EXPECT_TRUE(got == a || got == b);
  EXPECT_EQ(names(), std::vector<std::string>{"x.png"});
}

TEST_F(AtomicFileTest, StreamedPiecesLandWholeInAnotherFolderOfTheVolume) {
  // An upload: the temporary file in the top folder, the picture put into a subfolder.
  fs::create_directories(dir / "sub");
  AtomicFile f;
  ASSERT_EQ(f.open(dir.string(), "p.png"), "");
  for (const char* piece : {"one ", "two ", "three"}) ASSERT_TRUE(f.write(piece));
  // Nothing appears under the final name while the pieces are still coming in.
  EXPECT_FALSE(fs::exists(dir / "sub" / "p.png"));
  ASSERT_EQ(f.commit(at("sub/p.png")), "");
  EXPECT_EQ(slurp("sub/p.png"), "one two three");
  EXPECT_EQ(names(), std::vector<std::string>{"sub"});
  // The first commit gave up the descriptor, so a second finds no open file and reports that.
  EXPECT_NE(f.commit(at("sub/p.png")), "");  // once only
}

TEST(AtomicTempName, TheWritersPatternOnly) {
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {".config.json.kvr-tmp-q3ZxT0", true},
      {".a.kvr-tmp-000000", true},
      {".写真.png.kvr-tmp-AbCdEf", true},
      {"config.json.tmp", false},           // a user's or another program's *.tmp
      {"notes.tmp", false},
      {".config.json.tmp", false},
      {"config.json.kvr-tmp-q3ZxT0", false},  // not hidden
      {"..kvr-tmp-q3ZxT0", false},            // no name
      {".kvr-tmp-q3ZxT0", false},
      {".a.kvr-tmp-q3ZxT", false},            // five
      {".a.kvr-tmp-q3ZxT01", false},          // seven
      {".a.kvr-tmp-q3Zx.0", false},
      {".a.kvr-tmp-q3Zx-0", false},
      {".a.kvr-tmp-", false},
      {"", false},
  };
  // "..kvr-tmp-q3ZxT0" has 16 bytes, one short of the minimum, because its second dot already
  // belongs to the mark and no byte is left for a name.
  for (const auto& c : cases) EXPECT_EQ(isAtomicTempName(c.name), c.ours) << c.name;
}

TEST_F(AtomicFileTest, TheWritersOwnTemporaryNamesAreRecognisedEvenForLongNames) {
  // 255 bytes, the longest name a folder holds; and 85 three-byte characters, cut on a boundary.
  std::string longJa;
  // Each character takes three bytes in UTF-8, 255 in all. A cut at 200 would split the 67th, so
  // 66 characters stay, which is 198 bytes.
  for (int i = 0; i < 85; i++) longJa += "あ";
  struct Case {
    std::string name;
    size_t kept;  // bytes of the name in the temporary name
  } cases[] = {{"config.json", 11}, {std::string(251, 'n') + ".png", 200}, {longJa, 198}};
  for (const auto& [name, kept] : cases) {
    AtomicFile f;
    ASSERT_EQ(f.open(dir.string(), name), "") << name.size();
    std::vector<std::string> temps;
    for (const auto& n : names()) {
      if (isAtomicTempName(n)) temps.push_back(n);
    }
    ASSERT_EQ(temps.size(), 1u) << name.size();
    // The X's only stand for the length of the unique part. For "config.json" this is 1 + 11 + 15
    // = 27.
    EXPECT_EQ(temps[0].size(), 1 + kept + std::string_view(".kvr-tmp-XXXXXX").size());
    // rfind from position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(temps[0].rfind("." + name.substr(0, kept) + ".kvr-tmp-", 0), 0u) << temps[0];
    ASSERT_TRUE(f.write("x"));
    ASSERT_EQ(f.commit(at(name)), "");
    // Only the temporary name is shortened; the file lands under its full name.
    EXPECT_EQ(names(), std::vector<std::string>{name});
    fs::remove(dir / name);
  }
}

TEST_F(AtomicFileTest, LeftoversAreRemovedAndNothingElse) {
  put(".config.json.kvr-tmp-q3ZxT0", "crashed");
  put(".写真.png.kvr-tmp-AbCdEf", "crashed");
  put("config.json", "{}");
  put("config.json.tmp", "a user's");
  put("notes.tmp", "a user's");
  fs::create_directories(dir / ".folder.kvr-tmp-000000");
  fs::create_symlink(dir / "config.json", dir / ".link.kvr-tmp-000000");
  // Four names fit the pattern, but the folder and the link are not regular files, so two go.
  EXPECT_EQ(removeAtomicTemps(dir.string()), 2u);
  EXPECT_EQ(names(), (std::vector<std::string>{".folder.kvr-tmp-000000", ".link.kvr-tmp-000000",
                                               "config.json", "config.json.tmp", "notes.tmp"}));
  EXPECT_EQ(slurp("config.json"), "{}");  // nothing went through the link
  EXPECT_EQ(removeAtomicTemps(dir.string()), 0u);
  // A folder that does not exist counts as nothing removed, not as an error.
  EXPECT_EQ(removeAtomicTemps(at("missing")), 0u);
}

TEST_F(AtomicFileTest, ReadFileErrors) {
  std::string err;
  EXPECT_EQ(readFile(at("none"), err), "");
  EXPECT_NE(err, "");
  std::string path = at("big");
  ASSERT_EQ(writeFileAtomic(path, std::string(100, 'x')), "");
  // One byte over the limit refuses the file as a whole; the first 99 bytes are not handed out.
  EXPECT_EQ(readFile(path, err, 99), "");
  EXPECT_NE(err, "");
}

TEST_F(AtomicFileTest, LeftoversBelowAFolderGoWithinItsBounds) {
  fs::create_directories(dir / "a/b/c");
  fs::create_directories(dir / "elsewhere");
  put(".top.json.kvr-tmp-000000", "");
  put("a/.one.json.kvr-tmp-000000", "");
  put("a/b/.two.json.kvr-tmp-000000", "");
  put("a/b/c/.three.json.kvr-tmp-000000", "");
  put("a/b/c/mine.tmp", "a user's");
  put("elsewhere/.far.json.kvr-tmp-000000", "");
  fs::create_directory_symlink(dir / "elsewhere", dir / "a/linked");  // not followed
  // "a" is level 0 and "a/b" level 1, so "a/b/c" at level 2 lies beyond the depth.
  EXPECT_EQ(removeAtomicTempsBelow(at("a"), 1, 100), 2u) << "a and a/b, not a/b/c";
  EXPECT_TRUE(fs::exists(dir / "a/b/c/.three.json.kvr-tmp-000000"));
  EXPECT_TRUE(fs::exists(dir / "elsewhere/.far.json.kvr-tmp-000000")) << "through the link";
  EXPECT_EQ(removeAtomicTempsBelow(dir.string(), 10, 1), 1u) << "one folder: the top only";
  // The first two calls took one, two and top. This time "elsewhere" is reached as a real folder
  // of the tree and not through the link.
  EXPECT_EQ(removeAtomicTempsBelow(dir.string(), 10, 100), 2u) << "three and far";
  EXPECT_EQ(slurp("a/b/c/mine.tmp"), "a user's");
  EXPECT_EQ(removeAtomicTempsBelow(at("missing"), 10, 100), 0u);
}

// Whatever sits under a file's name, the reader answers at once: only a regular file is read.
TEST_F(AtomicFileTest, OnlyRegularFilesAreReadAndNothingElseHangs) {
  put("real.json", "{}");
  // An ordinary blocking open of this pipe would wait for a writer, and the test would hang
  // instead of failing.
  ASSERT_EQ(::mkfifo(at("pipe.json").c_str(), 0600), 0);  // nobody ever writes to it
  fs::create_directories(dir / "folder.json");
  // Reading this device gives an immediate end of file, so without the type check it would pass
  // for an empty file.
  fs::create_symlink("/dev/null", dir / "device.json");  // links are followed: a device
  fs::create_symlink(dir / "pipe.json", dir / "link-to-pipe.json");
  fs::create_symlink(dir / "real.json", dir / "link-to-real.json");
  struct Case {
    const char* name;
    const char* text;  // what is read; nullptr: an error naming the path
  };
  const Case cases[] = {
      {"real.json", "{}"},           {"link-to-real.json", "{}"}, {"pipe.json", nullptr},
      {"link-to-pipe.json", nullptr}, {"folder.json", nullptr},    {"device.json", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    std::string text = readFile(at(c.name), err);
    struct stat st {};
    std::string openErr;
    // The opening step is also tested alone, since readers that take a file in pieces call it
    // directly and need the same answer.
    int fd = openRegularFile(at(c.name), st, openErr);
    if (fd >= 0) ::close(fd);
    if (c.text) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(text, c.text);
      EXPECT_GE(fd, 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
    } else {
      // The text names the path that was asked for, also when that path is a link to the pipe or
      // the device.
      EXPECT_EQ(err, "通常のファイルではありません: " + at(c.name));
      EXPECT_EQ(text, "");
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(openErr, err);
    }
  }
}

}  // namespace
}  // namespace kvr
