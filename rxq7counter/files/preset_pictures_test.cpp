/*
 * Exercises the way of preset pictures out of and back into an images folder, on real files below
 * a temporary root. The fixture makes that root for each test, with "images" inside it, so the
 * root plays the data folder that restored files must not leave. Tests place files with put(), run
 * embedPictures or restorePictures, and then compare both the returned map and what is on disk.
 * The last two tests need no files and check address rewriting and the download header.
 */
#include "files/preset_pictures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/timetext.h"
#include "rxq7auth/crypto.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// A fixed time in milliseconds; expected names run it through localTimeText as the code does, so
// the tests hold in any time zone.
constexpr int64_t kNow = 1790000000000;

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kvr-pictures-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    images = root + "/images";
    fs::create_directories(images);
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void put(const std::string& rel, const std::string& data) {
    fs::create_directories((fs::path(images) / rel).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before the code under test reads them.
    std::ofstream(fs::path(images) / rel, std::ios::binary) << data;
  }
  // A missing file reads as "", so comparing with non-empty bytes also proves that the file
  // exists.
  std::string slurp(const std::string& rel) {
    std::ifstream in(fs::path(images) / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Every file below the temporary root, relative to it.
  std::vector<std::string> allFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    }
    // Directory iteration has no fixed order; sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string root, images;
};

std::string dataURL(const std::string& type, const std::string& bytes) {
  return "data:" + type + ";base64," + base64Encode(asBytes(bytes));
}

TEST_F(Pictures, EmbedsDistinctReadableImagesBelowImgOnly) {
  put("cherry.png", "PNGDATA");
  put("sub/seven.SVG", "<svg/>");
  put("notes.txt", "text");
  // One byte over the limit is left out, while edge.gif at exactly the limit is embedded.
  put("big.png", std::string(kMaxPictureBytes + 1, 'b'));
  put("edge.gif", std::string(kMaxPictureBytes, 'g'));
  MachinePreset p;
  p.PayoutImg[0] = "/img/cherry.png";
  p.PayoutImg[1] = "/img/cherry.png";
  p.PayoutImg[2] = "/img/sub/seven.SVG";
  p.PayoutImg[3] = "/icons/cherry.svg";
  p.PayoutImg[4] = "/img/notes.txt";
  p.PayoutImg[5] = "/img/big.png";
  p.PayoutImg[6] = "/img/missing.png";
  p.PayoutImg[7] = "/img/../images/cherry.png";
  p.PayoutImg[8] = "/img/edge.gif";
  // The name passes as an image, so only the attempt to read it as a file can turn this folder
  // away.
  fs::create_directories(fs::path(images) / "dir.png");
  p.PayoutImg[9] = "/img/dir.png";
  auto m = embedPictures(images, p);
  // Left are cherry.png (shown by two classes, embedded once), sub/seven.SVG and edge.gif.
  EXPECT_EQ(m.size(), 3u);
  EXPECT_EQ(m["cherry.png"], dataURL("image/png", "PNGDATA"));
  EXPECT_EQ(m["sub/seven.SVG"], dataURL("image/svg+xml", "<svg/>"));
  EXPECT_TRUE(m.count("edge.gif"));
}

TEST_F(Pictures, EmbeddingStopsAtTheBudgetInClassOrder) {
  MachinePreset p;
  for (int i = 0; i < 4; i++) {
    put("p" + std::to_string(i) + ".png", std::string(300, 'a' + i));  // 400 Base64 characters
    // File numbers run against class order, so picking by file name instead of by class would keep
    // p0 and p1 and fail the test.
    p.PayoutImg[3 - i] = "/img/p" + std::to_string(i) + ".png";
  }
  auto all = embedPictures(images, p);
  ASSERT_EQ(all.size(), 4u);
  // The same cost formula as embedPictures: 22 prefix and 400 Base64 characters, 6 name bytes
  // times 6, and 16 of overhead make 474. The budget below is 958; two pictures use 948, and the
  // 10 left cannot hold a third.
  size_t one = all["p0.png"].size() + 6 * 6 + 16;
  auto some = embedPictures(images, p, 2 * one + 10);
  // Classes 0 and 1 show p3 and p2; p1 would not fit, and neither would p0 after it.
  EXPECT_EQ(some.size(), 2u);
  EXPECT_TRUE(some.count("p3.png") && some.count("p2.png"));
  EXPECT_TRUE(embedPictures(images, p, 0).empty());

  MachineFile f;
  f.Name = "x";
  f.Settings = p;
  EXPECT_LT(pictureBudget(f), kMaxImportBytes);
  EXPECT_GT(pictureBudget(f), kMaxImportBytes - 4096);
}

TEST_F(Pictures, RestoreKeepsSameContentAndStampsADifferentOne) {
  put("cherry.png", "OLD");
  put("same.png", "SAME");
  PictureMap in = {{"cherry.png", dataURL("image/png", "NEW")},
                   {"same.png", dataURL("image/png", "SAME")},
                   {"fresh.png", dataURL("image/png", "FRESH")}};
  auto moved = restorePictures(images, in, kNow);
  const std::string stamped = "cherry_" + localTimeText(kNow, TimeFmt::Hms6) + ".png";
  EXPECT_EQ(moved, (PictureMap{{"/img/cherry.png", "/img/" + stamped},
                               {"/img/same.png", "/img/same.png"},
                               {"/img/fresh.png", "/img/fresh.png"}}));
  EXPECT_EQ(slurp("cherry.png"), "OLD");
  EXPECT_EQ(slurp(stamped), "NEW");
  EXPECT_EQ(slurp("fresh.png"), "FRESH");
  EXPECT_EQ(allFiles(), (std::vector<std::string>{"images/cherry.png", "images/" + stamped,
                                                  "images/fresh.png", "images/same.png"}));

  // Pictures that arrived unchanged get no second copy on the next import.
  fs::remove(fs::path(images) / "cherry.png");
  // The hour's difference gives another stamp, so any needless second copy would show up as a
  // fifth file. With the old cherry.png gone its name is free, and the new picture takes it
  // unstamped.
  moved = restorePictures(images, in, kNow + 3600 * 1000);
  EXPECT_EQ(moved["/img/same.png"], "/img/same.png");
  EXPECT_EQ(moved["/img/fresh.png"], "/img/fresh.png");
  EXPECT_EQ(moved["/img/cherry.png"], "/img/cherry.png");
  EXPECT_EQ(allFiles(), (std::vector<std::string>{"images/cherry.png", "images/" + stamped,
                                                  "images/fresh.png", "images/same.png"}));
}

TEST_F(Pictures, StampKeepsAnUpperCaseExtensionInTheName) {
  put("A.PNG", "one");
  auto moved = restorePictures(images, {{"A.PNG", dataURL("image/png", "two")}}, kNow);
  // lowerExt yields ".png", which "A.PNG" does not end with, so nothing is cut off before the
  // stamp and the lower-case extension is added after it.
  const std::string stamped = "A.PNG_" + localTimeText(kNow, TimeFmt::Hms6) + ".png";
  EXPECT_EQ(moved["/img/A.PNG"], "/img/" + stamped);
  EXPECT_EQ(slurp(stamped), "two");
}

TEST_F(Pictures, RestoreNeverLeavesTheImagesFolder) {
  struct Case {
    const char* path;
    const char* want;  // new address, "" when skipped
    const char* file;  // where the bytes land below images
  } cases[] = {
      {"../../evil.png", "/img/evil.png", "evil.png"},
      {"/abs/x.png", "/img/x.png", "x.png"},  // "/abs" is not a relative folder
      {"a/../../y.png", "/img/y.png", "y.png"},
      {"sub/deep/z.png", "/img/sub/deep/z.png", "sub/deep/z.png"},
      {"sp ace(1).png", "/img/sp_ace_1_.png", "sp_ace_1_.png"},
      {"..", "", ""},
      {"sub/..", "", ""},
      {".hidden.png", "", ""},
      {"a/b/c/d/e/six.png", "", ""},  // deeper than an address may be
  };
  for (const auto& c : cases) {
    // Each picture's bytes are its own path, so the content read back tells which entry was
    // written where.
    auto moved = restorePictures(images, {{c.path, dataURL("image/png", c.path)}}, kNow);
    std::string old = std::string("/img/") + c.path;
    if (*c.want == 0) {
      EXPECT_TRUE(moved.empty()) << c.path;
      continue;
    }
    // The map's key is the address exactly as the imported file spelled it, uncleaned, because
    // repointPictures looks up the preset's addresses in that form.
    EXPECT_EQ(moved[old], c.want) << c.path;
    EXPECT_EQ(slurp(c.file), c.path);
  }
  for (const auto& f : allFiles()) EXPECT_TRUE(f.starts_with("images/")) << f;
  EXPECT_FALSE(fs::exists(fs::path(images) / ".hidden.png"));
}

TEST_F(Pictures, RestoreWritesNothingThroughALinkOutOfTheDataFolder) {
  // A sibling of the root, and so outside the data folder that restorePictures derives as the
  // parent of images.
  const fs::path away = fs::path(root).parent_path() / (fs::path(root).filename().string() + "-away");
  fs::create_directories(away);
  fs::create_directory_symlink(away, fs::path(images) / "out");
  auto moved = restorePictures(images,
                               {{"out/a.png", dataURL("image/png", "A")},
                                {"out/new/b.png", dataURL("image/png", "B")},
                                {"ok/c.png", dataURL("image/png", "C")}},
                               kNow);
  EXPECT_EQ(moved, (PictureMap{{"/img/ok/c.png", "/img/ok/c.png"}}));
  // Being empty also means that no "new" folder was made through the link: the check comes before
  // ensureDir.
  EXPECT_TRUE(fs::is_empty(away));
  EXPECT_EQ(slurp("ok/c.png"), "C");
  // TearDown removes only the root, and this folder lies beside it.
  fs::remove_all(away);
}

TEST_F(Pictures, RestoreSkipsWrongTypesBadBase64AndOversizedData) {
  PictureMap in = {
      {"a.png", dataURL("image/jpeg", "x")},               // type does not match the name
      {"b.txt", dataURL("text/plain", "x")},               // not an image name
      {"c.png", "data:image/png;base64,!!!!"},             // not Base64
      {"d.png", "data:image/png;base64,QQ"},               // unpadded
      {"e.png", "DATA:image/png;base64,QQ=="},             // the prefix is exact
      {"f.png", dataURL("image/png", std::string(kMaxPictureBytes + 1, 'f'))},
      {"g.svg", dataURL("image/svg+xml", "<svg/>")},       // the one good entry
  };
  auto moved = restorePictures(images, in, kNow);
  EXPECT_EQ(moved, (PictureMap{{"/img/g.svg", "/img/g.svg"}}));
  // A refused entry must leave nothing on disk, not merely be absent from the map.
  EXPECT_EQ(allFiles(), std::vector<std::string>{"images/g.svg"});
}

TEST(RepointPictures, FollowsMovedAddressesOnly) {
  MachinePreset p;
  p.PayoutImg[0] = "/img/a.png";
  p.PayoutImg[1] = "/img/b.png";
  p.PayoutImg[2] = "/img/a.png";
  // Both classes that show a.png follow the move; b.png is not in the map and keeps its address.
  repointPictures(p, {{"/img/a.png", "/img/a_010203.png"}});
  EXPECT_EQ(p.PayoutImg[0], "/img/a_010203.png");
  EXPECT_EQ(p.PayoutImg[1], "/img/b.png");
  EXPECT_EQ(p.PayoutImg[2], "/img/a_010203.png");
}

TEST(ExportDisposition, PlainAndUTF8Names) {
  // The full-width slash between maker and name turns into "_"; the other bytes are kept and
  // percent-encoded as UTF-8.
  EXPECT_EQ(exportDisposition("サミー／北斗"),
            "attachment; filename=\"machine.json\"; filename*=UTF-8''"
            "KVR%E6%A9%9F%E7%A8%AE_%E3%82%B5%E3%83%9F%E3%83%BC_%E5%8C%97%E6%96%97.json");
  EXPECT_EQ(exportDisposition("a b"),
            "attachment; filename=\"machine.json\"; filename*=UTF-8''KVR%E6%A9%9F%E7%A8%AE_a%20b.json");
}

}  // namespace
}  // namespace kvr
