/*
 * Exercises the asset functions against real files, because links, hidden names and folder order
 * matter to the results. Each fixture test fills its own temporary folder through put(), calls the
 * functions on it and reads the disk back where contents matter. The type table test needs no
 * folder. Several tests use tables of cases and print the failing input.
 */
#include "files/assets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/embedded.h"

namespace kvr::assets {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Gives each test an empty folder named after the process id and the test, so tests running in
// parallel processes do not meet. Leftovers under the same name are removed before use.
class Assets : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kvr-assets-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    // Owner rights are added back before the removal, so a folder whose rights a test took away
    // can still be deleted. The error code keeps both calls from throwing out of the teardown.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  void put(const std::string& rel, const std::string& data = "x") {
    fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of the statement, so the data is on disk before
    // the next call reads it.
    std::ofstream(p) << data;
  }
  // A missing file also reads as "", so comparing with "" would not prove that the file exists.
  std::string slurp(const std::string& rel) {
    std::ifstream in(dir / rel);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string root() const { return dir.string(); }
  fs::path dir;
};

TEST(AssetTypes, ExtensionsComparedInLowerCase) {
  struct Case {
    const char* name;
    bool image, audio;
    const char* type;
  };
  // The rows ending in "a.png/" and "dir.mp3/readme" pin down that only the last path element is
  // examined: the first has an empty one, the second one without a dot. "png" shows that a bare
  // word is not an extension.
  const Case cases[] = {
      {"a.PNG", true, false, "image/png"},     {"a.jpeg", true, false, "image/jpeg"},
      {"x/y.Jpg", true, false, "image/jpeg"},  {"a.svg", true, false, "image/svg+xml"},
      {"a.webp", true, false, "image/webp"},   {"a.gif", true, false, "image/gif"},
      {"a.bmp", false, false, ""},             {"png", false, false, ""},
      {"a.png/", false, false, ""},            {"a.Mp3", false, true, ""},
      {"b.FLAC", false, true, ""},             {"c.aac", false, true, ""},
      {"d.m4a", false, true, ""},              {"e.ogg", false, true, ""},
      {"f.wav", false, true, ""},              {"g.mid", false, false, ""},
      {"dir.mp3/readme", false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isImageName(c.name), c.image) << c.name;
    EXPECT_EQ(isAudioName(c.name), c.audio) << c.name;
    EXPECT_EQ(imageType(c.name), c.type) << c.name;
  }
  EXPECT_EQ(serveType("x.flac"), "audio/flac");
  EXPECT_EQ(serveType("x.SVG"), "image/svg+xml");
}

TEST_F(Assets, ListFilesWalksSortsAndSkipsHidden) {
  put("b.png");
  put("a/z.PNG");
  put("a/b/c.gif");
  put("a/notes.txt");
  put(".cache/x.png");       // hidden folder: left out with its subtree
  put("a/.hidden.png");      // hidden file below the top
  put("B.jpg");
  fs::create_directories(dir / "d.png");  // a folder named like a picture is not a file
  // The expected order is by byte, so capital 'B' comes before small 'a'.
  EXPECT_EQ(listFiles(root(), isImageName), (Names{"B.jpg", "a/b/c.gif", "a/z.PNG", "b.png"}));
  // An absent folder is an empty list, not an error.
  EXPECT_EQ(listFiles((dir / "missing").string(), isImageName), Names{});
}

TEST_F(Assets, ListFilesKeepsTheFirstFoundInWalkOrder) {
  // Walk order is depth first by name: "a/..." comes before "b", then the limit cuts.
  put("a/1.png");
  put("a/2.png");
  put("b.png");
  put("c/3.png");
  // Without the limit "c/3.png" would be fourth; the walk ends before reaching it.
  EXPECT_EQ(listFiles(root(), isImageName, 3), (Names{"a/1.png", "a/2.png", "b.png"}));
}

TEST_F(Assets, ListFilesStopsAtThreeThousand) {
  // Starting at 100000 gives all names the same width, so byte order equals number order and the
  // 3000 kept files run from p100000 to p102999.
  for (int i = 0; i < 3005; i++) put("p" + std::to_string(100000 + i) + ".png");
  auto got = listFiles(root(), isImageName);
  ASSERT_EQ(got.size(), kMaxListFiles);
  EXPECT_EQ(got.front(), "p100000.png");
  EXPECT_EQ(got.back(), "p102999.png");
}

TEST_F(Assets, ListDirsUpToFourLevelsStillWalksDeeper) {
  // Folder "e" is the fifth level, so listDirs omits it, while the file inside must still be found
  // by listFiles.
  put("a/b/c/d/e/deep.png");
  put(".cache/inner/x.png");
  fs::create_directories(dir / "bad:name");   // refused by safeSubDir
  fs::create_directories(dir / "ok dir");
  EXPECT_EQ(listDirs(root()), (Names{"a", "a/b", "a/b/c", "a/b/c/d", "ok dir"}));
  EXPECT_EQ(listFiles(root(), isImageName), Names{"a/b/c/d/e/deep.png"});
}

TEST_F(Assets, ListDirsStopsAtFiveHundred) {
  // The names run from d1000 to d1509; keeping the first 500 makes d1499 the last.
  for (int i = 0; i < 510; i++) fs::create_directories(dir / ("d" + std::to_string(1000 + i)));
  auto got = listDirs(root());
  ASSERT_EQ(got.size(), kMaxListDirs);
  EXPECT_EQ(got.back(), "d1499");
}

TEST_F(Assets, ListMusicKeepsHiddenNames) {
  put(".intro.mp3");
  put(".sub/a.ogg");
  put("b.WAV");
  put("c.txt");
  EXPECT_EQ(listMusic(root()), (Names{".intro.mp3", ".sub/a.ogg", "b.WAV"}));
  // The same folder through listFiles shows the difference: the hidden file and the whole hidden
  // folder disappear.
  EXPECT_EQ(listFiles(root(), isAudioName), Names{"b.WAV"});
}

TEST_F(Assets, ListMusicStopsAtTwoThousand) {
  // Numbers of equal width again: the first 2000 names end at s11999.
  for (int i = 0; i < 2003; i++) put("s" + std::to_string(10000 + i) + ".mp3");
  auto got = listMusic(root());
  ASSERT_EQ(got.size(), kMaxMusicFiles);
  EXPECT_EQ(got.back(), "s11999.mp3");
}

TEST_F(Assets, ListLayoutsTakesEveryJsonEntry) {
  put("b.json");
  put("a.json");
  put("c.json.tmp");
  // The suffix is compared exactly, so capital letters do not match here, unlike the picture and
  // sound extensions.
  put("d.JSON");
  fs::create_directories(dir / "folder.json");  // folders are not told apart
  EXPECT_EQ(listLayouts(root()), (Names{"a", "b", "folder"}));
  EXPECT_EQ(listLayouts((dir / "missing").string()), Names{});
}

TEST_F(Assets, LayoutSaveTakesOneJSONValueAsSent) {
  struct Case {
    std::string doc;
    bool ok;
  };
  // The refused rows cover no value, an unfinished one, two values, a trailing comma and text
  // after a value. Blanks around a single value are accepted.
  const Case cases[] = {
      {"{\"version\":1,  \"widgets\":[]}\n", true},
      {"[1,2]", true},
      {" 3 ", true},
      {"\"text\"", true},
      {"", false},
      {"{", false},
      {"{} {}", false},
      {"{\"a\":1,}", false},
      {"null x", false},
      {std::string(100000, '[') + std::string(100000, ']'), true},  // deep, but one value
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isOneJSONValue(c.doc), c.ok) << c.doc.substr(0, 40);
  }
  // The double blank and the final line feed are there to reveal any re-encoding, which would lose
  // them.
  ASSERT_EQ(saveLayout(root(), "L", "{\"version\":1,  \"widgets\":[]}\n"), "");
  EXPECT_EQ(slurp("L.json"), "{\"version\":1,  \"widgets\":[]}\n");  // bytes unchanged
  EXPECT_EQ(saveLayout(root(), "L", "{broken"), "JSONが不正です");
  // The refused save must leave the earlier document in place.
  EXPECT_EQ(slurp("L.json"), "{\"version\":1,  \"widgets\":[]}\n");
  EXPECT_EQ(deleteLayout(root(), "L"), "");
  EXPECT_EQ(deleteLayout(root(), "L"), "");  // already gone
  // A non-empty folder in the layout's place cannot be unlinked, which forces a failure other than
  // a missing file.
  fs::create_directories(dir / "D.json" / "inner");
  EXPECT_NE(deleteLayout(root(), "D"), "");
}

TEST_F(Assets, InstallDefaultLayoutsNeverOverwrites) {
  // Only three entries qualify: "console.html" lacks the prefix and "layouts/deep/C.json" is
  // nested. The Japanese name checks that UTF-8 names pass through unchanged.
  const EmbeddedFile shipped[] = {
      {"console.html", "<html>"},
      {"layouts/A.json", "{\"a\":1}"},
      {"layouts/B.json", "{\"b\":1}"},
      {"layouts/deep/C.json", "{}"},
      {"layouts/レイアウト.json", "{\"jp\":1}"},
  };
  put("A.json", "mine");
  installDefaultLayouts(root(), shipped);
  EXPECT_EQ(slurp("A.json"), "mine");  // the player's version stays
  EXPECT_EQ(slurp("B.json"), "{\"b\":1}");
  EXPECT_EQ(slurp("レイアウト.json"), "{\"jp\":1}");
  EXPECT_FALSE(fs::exists(dir / "deep"));
  EXPECT_FALSE(fs::exists(dir / "console.html"));
  // A deleted default comes back at the next start; a changed one is kept.
  fs::remove(dir / "B.json");
  put("レイアウト.json", "changed");
  // The second call stands for the next start, with one file deleted and one changed since the
  // first.
  installDefaultLayouts(root(), shipped);
  EXPECT_EQ(slurp("B.json"), "{\"b\":1}");
  EXPECT_EQ(slurp("レイアウト.json"), "changed");
}

TEST_F(Assets, ResolveTreeRefusesEveryWayOut) {
  put("a/b.png");
  put(".secret.png");
  fs::create_directories(dir / "..x");
  // The file outside really has to exist; otherwise the refusal could come from the missing target
  // and say nothing about "..".
  put("../outside.png");
  const char* refused[] = {
      "../outside.png", "a/../../outside.png", "a/./b.png", "./a/b.png", ".secret.png",
      "a/..",           "..",                  "missing.png", "a/b.png/",  // a file is no folder
  };
  for (const char* r : refused) {
    EXPECT_FALSE(resolveTree(root(), r, false).ok()) << r;
  }
  // The length 9 is needed to carry the NUL: 7 characters of "a/b.png", the NUL and 'x'. Without
  // it the string would end at the NUL and name a valid file.
  EXPECT_FALSE(resolveTree(root(), std::string("a/b.png\0x", 9), false).ok());
  // 300 bytes is over the limit for one element but well under the one for the whole path.
  EXPECT_FALSE(resolveTree(root(), std::string(300, 'n'), false).ok());
  // Slashes alone contain no elements and would resolve to the root, so only the total length
  // limit can refuse this.
  EXPECT_FALSE(resolveTree(root(), std::string(5000, '/'), false).ok());

  auto abs = resolveTree(root(), "//a//b.png", false);  // a leading slash stays below the root
  ASSERT_TRUE(abs.ok());
  EXPECT_EQ(abs.value.rel, "a/b.png");
  EXPECT_EQ(abs.value.path, root() + "/a/b.png");
  EXPECT_FALSE(abs.value.dir);

  auto top = resolveTree(root(), "", false);
  ASSERT_TRUE(top.ok());
  EXPECT_TRUE(top.value.dir);
  EXPECT_EQ(top.value.path, root());

  // Allowing hidden names lifts only the rule on leading dots; ".." stays refused.
  EXPECT_TRUE(resolveTree(root(), ".secret.png", true).ok());
  EXPECT_FALSE(resolveTree(root(), "../outside.png", true).ok());
}

TEST_F(Assets, ServeTreeRules) {
  put("a.png");
  put("sub/b.mp3");
  put("sub/page.html");
  put("sub/x.svg");
  put(".h.mp3");
  struct Case {
    Tree tree;
    const char* rest;
    int status;
    const char* type;  // "" for 404
  };
  // The same few files are asked for through different trees, so differing answers come from the
  // tree's rules. "sub/page.html" is a file with the type that listings also have, so the type
  // alone does not tell the two apart.
  const Case cases[] = {
      {Tree::Images, "a.png", 200, "image/png"},
      {Tree::Images, "sub/page.html", 200, "text/html; charset=utf-8"},
      {Tree::Images, "sub/", 200, "text/html; charset=utf-8"},  // listing
      {Tree::Images, "", 200, "text/html; charset=utf-8"},
      {Tree::Images, ".h.mp3", 404, ""},
      {Tree::Images, "../x", 404, ""},
      {Tree::Music, "sub/b.mp3", 200, "audio/mpeg"},
      {Tree::Music, ".h.mp3", 200, "audio/mpeg"},
      {Tree::Music, "sub/page.html", 404, ""},
      {Tree::Music, "sub/x.svg", 404, ""},
      {Tree::Music, "sub", 200, "text/html; charset=utf-8"},
      {Tree::Effects, "sub/b.mp3", 200, "audio/mpeg"},
      {Tree::Effects, "sub/", 404, ""},
      {Tree::Effects, "sub", 404, ""},
      {Tree::Effects, "", 404, ""},
      {Tree::Effects, "sub/page.html", 404, ""},
      {Tree::Effects, ".h.mp3", 404, ""},
  };
  for (const auto& c : cases) {
    // The prefix only shapes links inside listings, so any value serves for these checks.
    auto a = serveTree(c.tree, root(), "/t/", c.rest);
    EXPECT_EQ(a.status, c.status) << c.rest;
    if (c.status == 404) {
      EXPECT_EQ(a.body, "404 page not found\n") << c.rest;
      EXPECT_EQ(a.file, "") << c.rest;
    } else {
      EXPECT_EQ(a.type, c.type) << c.rest;
    }
  }
  EXPECT_EQ(serveTree(Tree::Images, root(), "/img/", "a.png").file, root() + "/a.png");
}

TEST_F(Assets, FolderListingShowsNamesAsText) {
  // The names hold characters with a meaning in HTML, so an unescaped one would become markup in
  // the page.
  put("sub/<img src=x onerror=alert(1)>.png");
  put("sub/a&b \"q\".png");
  put("sub/.hidden.png");
  fs::create_directories(dir / "sub" / "inner");
  std::string page = folderListing((dir / "sub").string(), "/img/", "sub");
  // Searching the whole page covers the link address as well as the visible text.
  EXPECT_EQ(page.find("<img"), std::string::npos) << page;
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;.png"), std::string::npos) << page;
  EXPECT_NE(page.find("a&amp;b &quot;q&quot;.png"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"/img/sub/inner/\""), std::string::npos) << page;
  // In the address '&' and '"' are already percent-encoded, so HTML escaping finds nothing left to
  // change; the visible text above shows the references instead.
  EXPECT_NE(page.find("href=\"/img/sub/a%26b%20%22q%22.png\""), std::string::npos) << page;
  EXPECT_EQ(page.find("hidden"), std::string::npos) << page;
}

TEST_F(Assets, WritingFollowsNoLinkOutOfTheDataFolder) {
  // "data" plays the allowed root and "away" a folder beside it that links may lead to.
  const fs::path data = dir / "data", away = dir / "away";
  fs::create_directories(data / "images/real");
  fs::create_directories(data / "export");
  fs::create_directories(away);
  fs::create_directory_symlink(away, data / "images/out");
  fs::create_directory_symlink(data / "export", data / "images/in");
  // The target is never created. The link itself exists, so it must not be mistaken for a folder
  // still to be made.
  fs::create_directory_symlink(dir / "gone", data / "images/dangling");
  struct Case {
    const char* folder;  // below data
    bool ok;
  } cases[] = {
      {"", true},
      {"images", true},
      {"images/real", true},
      {"images/real/new/deeper", true},  // made later as plain folders
      {"images/in", true},               // a link that stays inside
      {"images/in/new", true},
      {"images/out", false},
      {"images/out/new/deeper", false},
      {"images/dangling", false},
      {"images/dangling/new", false},
      {"images/real/../out", false},
  };
  // For "images/in/new" the missing "new" is set aside, "images/in" resolves to "export", and the
  // result lies inside. For "images/out/new/deeper" the same steps end below "away". The empty row
  // gives the root itself.
  for (const auto& c : cases) {
    std::string folder = (data / c.folder).string();
    EXPECT_EQ(writableInside(data.string(), folder).empty(), c.ok) << c.folder;
  }
  EXPECT_EQ(writableInside(data.string(), (data / "images/out").string()), kOutsideDataFolder);
  // The data folder may itself be reached through a link.
  fs::create_directory_symlink(data, dir / "datalink");
  // Root and folder both go through the link, and both resolve below the real "data" before they
  // are compared.
  EXPECT_EQ(writableInside((dir / "datalink").string(), (dir / "datalink/images/real").string()), "");
  EXPECT_NE(writableInside((dir / "datalink").string(), (dir / "datalink/images/out").string()), "");
  // Nothing was made while looking.
  EXPECT_TRUE(fs::is_empty(away));
  // The check only looks; creating the folders is left to ensureDir.
  EXPECT_FALSE(fs::exists(data / "images/real/new"));

  EXPECT_EQ(parentDir("/a/b/images"), "/a/b");
  // The trailing slash belongs to "b", so the parent is "/a" and not "/a/b".
  EXPECT_EQ(parentDir("/a/b/"), "/a");
  EXPECT_EQ(parentDir("images"), ".");
  EXPECT_EQ(parentDir("/images"), "/");
}

TEST_F(Assets, EnsureDirMakesParents) {
  // None of the three levels exists yet, so creating only the last one would fail.
  ensureDir((dir / "x/y/z").string());
  EXPECT_TRUE(isDir((dir / "x/y/z").string()));
  EXPECT_FALSE(isDir((dir / "x/none").string()));
}

}  // namespace
}  // namespace kvr::assets
