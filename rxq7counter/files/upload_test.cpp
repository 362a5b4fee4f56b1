/*
 * Drives Upload the way the upload endpoint does: hand-built multipart bodies go through a Reader
 * into its handlers, then finish gives the address or the error. The tests compare that answer
 * with what is really on disk, leftover temporary files included. Each test has its own data
 * folder with the pictures folder below it, and each body gets a fresh Upload, so only the files
 * carry over from one upload to the next within a test.
 */
#include "files/upload.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kvr::assets {
namespace {

namespace fs = std::filesystem;

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pid and test name together keep tests running at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("kvr-upload-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    // Only named here, not created: the first accepted upload has to make the pictures folder
    // itself.
    images = dir / "images";
  }
  void TearDown() override { fs::remove_all(dir); }

  // A null dirValue leaves the "dir" part out, while a pointer to an empty string sends the part
  // with an empty value; Upload treats the two differently. The boundary "B" must match the one
  // given to the Reader.
  static std::string form(const std::string& filename, const std::string& data,
                          const std::string* dirValue = nullptr, bool dirFirst = true) {
    std::string dirPart;
    if (dirValue) {
      dirPart = "--B\r\nContent-Disposition: form-data; name=\"dir\"\r\n\r\n" + *dirValue + "\r\n";
    }
    std::string filePart = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                           filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data +
                           "\r\n";
    return (dirFirst ? dirPart + filePart : filePart + dirPart) + "--B--\r\n";
  }

  // Small chunks split boundaries and headers across feeds. Feeding stops at the first refusal,
  // and the reader's error is handed to finish, which then commits nothing. The handlers hold a
  // pointer to up, so it is declared before the reader and outlives it.
  Result<std::string> run(const std::string& body, size_t chunk = 7) {
    Upload up(images.string());
    multipart::Reader r("B", up.handlers());
    bool ok = true;
    for (size_t i = 0; ok && i < body.size(); i += chunk) ok = r.feed(std::string_view(body).substr(i, chunk));
    if (ok) ok = r.finish();
    return up.finish(ok ? "" : r.err());
  }

  // A file that cannot be opened reads as "", so comparing with non-empty content also proves that
  // the file exists.
  std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Every entry below images, so tests see leftovers.
  std::vector<std::string> tree() {
    std::vector<std::string> out;
    // An upload refused for its name never creates the folder, which counts as an empty tree.
    if (!fs::exists(images)) return out;
    for (auto& e : fs::recursive_directory_iterator(images)) out.push_back(fs::relative(e.path(), images).string());
    // Directory iteration has no fixed order.
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir, images;
};

TEST_F(UploadTest, NoWriteThroughALinkOutOfTheDataFolder) {
  // dir is the data folder (it holds images); away is beside it.
  const fs::path away = dir.string() + "-away";
  // away lies outside dir, so TearDown does not remove it; the test clears it here and again at
  // the end.
  fs::remove_all(away);
  fs::create_directories(away);
  fs::create_directories(images / "real");
  fs::create_directory_symlink(away, images / "out");
  // The link itself, then folders below it that do not exist yet: finish has to refuse before
  // ensureDir would create them in away.
  for (std::string d : {"out", "out/new", "out/new/deeper"}) {
    auto r = run(form("a.png", "bytes", &d));
    EXPECT_FALSE(r.ok()) << d;
    EXPECT_EQ(r.err, kOutsideDataFolder) << d;
  }
  EXPECT_TRUE(fs::is_empty(away));
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(images)) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"out", "real"}));  // no temporary file either
  EXPECT_TRUE(fs::is_empty(images / "real"));
  std::string real = "real";
  // The same upload into an ordinary folder succeeds, so the refusals above come from the link.
  ASSERT_TRUE(run(form("a.png", "bytes", &real)).ok());
  EXPECT_EQ(slurp(images / "real/a.png"), "bytes");

  // A pictures folder that is itself a link out of the data folder takes no upload at all.
  fs::remove_all(images);
  // Here the begin handler refuses, before a temporary file is opened.
  fs::create_directory_symlink(away, images);
  auto linked = run(form("a.png", "bytes"));
  EXPECT_EQ(linked.err, kOutsideDataFolder);
  EXPECT_TRUE(fs::is_empty(away));
  fs::remove_all(away);
}

TEST_F(UploadTest, StoresUnderTheUploadName) {
  auto r = run(form("my photo (1).PNG", "png-bytes"));
  ASSERT_TRUE(r.ok()) << r.err;
  // The space and both brackets each become "_", hence the double one before the 1; the case of
  // the extension is kept.
  EXPECT_EQ(r.value, "/img/my_photo__1_.PNG");
  EXPECT_EQ(slurp(images / "my_photo__1_.PNG"), "png-bytes");
  EXPECT_EQ(tree(), std::vector<std::string>{"my_photo__1_.PNG"});
}

TEST_F(UploadTest, FolderValueBeforeOrAfterTheFile) {
  std::string sub = "icons/set1";
  // The folder is first used in finish, after the temporary file was written to the pictures
  // folder, so the order of the parts does not matter.
  for (bool first : {true, false}) {
    // Everything up to the last "/" is cut from the client's file name, leaving a.svg.
    auto r = run(form("C:\\fake/path/a.svg", "<svg/>", &sub, first));
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_EQ(r.value, "/img/icons/set1/a.svg");
    EXPECT_EQ(slurp(images / "icons/set1/a.svg"), "<svg/>");
  }
}

TEST_F(UploadTest, QueryFolderOnlyWithoutAFormValue) {
  auto runWith = [&](const std::string& body, const std::string& fallback) {
    Upload up(images.string());
    up.setFallbackDir(fallback);
    multipart::Reader r("B", up.handlers());
    bool ok = r.feed(body) && r.finish();
    return up.finish(ok ? "" : r.err());
  };
  EXPECT_EQ(runWith(form("q.png", "x"), "fromquery").value, "/img/fromquery/q.png");
  std::string sub = "fromform";
  EXPECT_EQ(runWith(form("q.png", "x", &sub), "fromquery").value, "/img/fromform/q.png");
  std::string empty;
  // An empty "dir" part still counts as sent, so it beats the query value and means the top
  // folder.
  EXPECT_EQ(runWith(form("q.png", "x", &empty), "fromquery").value, "/img/q.png");
  // The query value passes through safeSubDir as well.
  EXPECT_EQ(runWith(form("q.png", "x"), "../up").value, "/img/q.png");
}

TEST_F(UploadTest, UnsafeFoldersFallBackToTheTop) {
  // The 300-byte name is within kMaxDirValue and is turned down by safeSubDir; the 5000-byte one
  // exceeds the 1024 limit and is never passed to it. "/" and "" simply mean the top folder.
  const std::string dirs[] = {"../x", "a:b", "/abs", ".hidden", "a/../../b", "a//b",
                              std::string(300, 'd'), std::string(5000, 'd'), "/", ""};
  for (const auto& d : dirs) {
    auto r = run(form("p.gif", "gif", &d));
    ASSERT_TRUE(r.ok()) << d << ": " << r.err;
    EXPECT_EQ(r.value, "/img/p.gif") << d;
  }
  EXPECT_EQ(tree(), std::vector<std::string>{"p.gif"});
  // Where "../x" would have led from the pictures folder.
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_F(UploadTest, ReplacesAnExistingPicture) {
  ASSERT_TRUE(run(form("a.webp", "one")).ok());
  ASSERT_TRUE(run(form("a.webp", "two")).ok());
  EXPECT_EQ(slurp(images / "a.webp"), "two");
  EXPECT_EQ(tree(), std::vector<std::string>{"a.webp"});
}

TEST_F(UploadTest, RefusalsWriteNothing) {
  const std::string kImg = "画像ファイル(png/jpg/gif/webp/svg)を選んでください";
  struct Case {
    const char* what;
    std::string body;
    std::string err;
  };
  // "../../etc/x.png.sh" is cut to x.png.sh, whose last extension is no image type. In the cut-off
  // case the boundary and disposition lines take 68 bytes, so 90 ends inside the Content-Type
  // header; finish reports the reader's error ahead of the missing file.
  const Case cases[] = {
      {"not an image", form("a.bmp", "x"), kImg},
      {"no extension", form("README", "x"), kImg},
      {"name cleans to nothing", form("..", "x"), kImg},
      {"hidden name", form(".x.png", "x"), kImg},
      {"hidden trick", form("../../etc/x.png.sh", "x"), kImg},
      {"no file part", "--B\r\nContent-Disposition: form-data; name=\"dir\"\r\n\r\nx\r\n--B--\r\n",
       "ファイルが含まれていません"},
      {"file field without a file name",
       "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--B--\r\n", "ファイルが含まれていません"},
      {"cut off", form("a.png", "x").substr(0, 90), "multipart: NextPart: EOF"},
  };
  for (const auto& c : cases) {
    auto r = run(c.body);
    EXPECT_EQ(r.err, c.err) << c.what;
  }
  EXPECT_EQ(tree(), std::vector<std::string>{});
}

TEST_F(UploadTest, CutOffUploadKeepsTheOldPicture) {
  ASSERT_TRUE(run(form("a.png", "old")).ok());
  std::string body = form("a.png", std::string(100000, 'n'));
  // The cut falls inside the file's data, when bytes have already gone to the temporary file.
  // finish returns the parse error without a commit, and the writer takes the temporary file with
  // it.
  auto r = run(body.substr(0, 60000), 4096);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(slurp(images / "a.png"), "old");
  EXPECT_EQ(tree(), std::vector<std::string>{"a.png"});
}

TEST_F(UploadTest, UncreatableFileAnswersItsError) {
  fs::create_directories(images);
  fs::create_directories(images / "a.png");  // a folder in the way of the final name
  // The name is acceptable, but the finished file cannot replace a folder, so an error must come
  // back and the temporary file must be gone.
  auto r = run(form("a.png", "x"));
  EXPECT_NE(r.err, "");
  EXPECT_EQ(tree(), std::vector<std::string>{"a.png"});
}

}  // namespace
}  // namespace kvr::assets
