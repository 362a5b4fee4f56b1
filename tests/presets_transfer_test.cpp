// Moving a preset between two installations through the real core: the export carries the
// pictures its payout classes show, the import puts them back (never over a different picture)
// and the preset then applies to a machine as it did at home. Imported files are outside input.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/names.h"
#include "rxq7auth/crypto.h"
#include "support/core.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The five payout entries cover the cases the export has to tell apart: entries 0 and 2 share one
// picture, 1 is just too big, 3 is an address under /icons/ instead of /img/, and 4 names a file
// that SetUp does not create.
const std::string kMachine = R"({"settings":{"pinMap":[5,0,4],"countdown":[0,0,12],"renG":40,
    "mark":[false,true],"markColor":["#123456"],"gcdEnable":true,"gcdGames":50,
    "payoutImg":["/img/sub/cherry.png","/img/big.png","/img/sub/cherry.png","/icons/bell.svg",
                 "/img/missing.png"]}})";
// The eight bytes of the PNG signature and six letters, hence 14. It is not a picture that could
// be decoded; the tests compare its bytes.
const std::string kCherry = std::string("\x89PNG\r\n\x1a\nCHERRY", 14);

// Returns paths relative to dir, sorted because directory iteration has no fixed order. A missing
// folder gives an empty list, just like an empty one, and bare subfolders are not reported. The
// iterator does not descend into linked directories.
std::vector<std::string> filesBelow(const std::string& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

kvrtest::Response importFile(const kvrtest::Core& core, const std::string& body) {
  return core.post("/api/machine/import", body);
}

json settingsOf(const kvrtest::Core& core, int m) {
  return core.get("/api/state?m=" + std::to_string(m)).json()["settings"];
}

class PresetsTransfer : public ::testing::Test {
 protected:
  // The settings and pictures are in place before start, so the core comes up with them. The
  // preset is then saved from machine 1 and exported once; a failed ASSERT in here keeps the test
  // body from running.
  void SetUp() override {
    home.writeFile("autosave/machine1.json", kMachine);
    home.writeFile("images/sub/cherry.png", kCherry);
    // One byte more than 1 MiB (1048577), the smallest size that must be left out. The
    // large-export test below uses pictures of exactly 1 MiB, which are embedded.
    home.writeFile("images/big.png", std::string((1 << 20) + 1, 'B'));
    ASSERT_TRUE(home.start()) << home.err();
    auto r = home.post("/api/machine/save", R"({"m":1,"maker":"メーカー","name":"機種A"})");
    ASSERT_EQ(r.status, 200) << r.body;
    r = home.get("/api/machine/export?name=" + kvr::urlPathEscape(key));
    ASSERT_EQ(r.status, 200) << r.body;
    exported = r;
  }
  // Maker and name joined by a full-width slash. That character is not a path separator, so the
  // same string also serves as the file name machines/<key>.json. In a query it has to be
  // percent-encoded.
  const std::string key = "メーカー／機種A";
  // SetUp starts home but not away, because one test has to put a picture into away's folder
  // before its core runs. Each test therefore starts away itself.
  kvrtest::Core home, away;
  kvrtest::Response exported;
};

TEST_F(PresetsTransfer, ExportEmbedsPicturesAsDataURLs) {
  EXPECT_EQ(exported.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(exported.header("Content-Disposition"),
            "attachment; filename=\"machine.json\"; filename*=UTF-8''" +
                kvr::urlPathEscape("KVR機種_メーカー_機種A.json"));
  // Checked on the raw text because the order of the members and the one-space indentation are
  // lost once parsed: nlohmann::json sorts its keys.
  EXPECT_TRUE(exported.body.starts_with("{\n \"app\": \"KVR\",\n \"kind\": \"machine\",\n"));
  json j = exported.json();
  ASSERT_TRUE(j.is_object()) << exported.body;
  // The cherry once although two classes show it; the picture over 1 MiB, the missing one and
  // the built-in icon are not embedded.
  EXPECT_EQ(j["images"], (json{{"sub/cherry.png", "data:image/png;base64," +
                                                       kvr::base64Encode(kvr::asBytes(kCherry))}}));
  // The export passes on the stored value of "saved" and does not stamp a new one, so both sides
  // must be equal.
  EXPECT_EQ(j["saved"], json::parse(home.file("machines/" + key + ".json"))["saved"]);
  // Nothing on disk changed.
  EXPECT_EQ(json::parse(home.file("machines/" + key + ".json")).count("images"), 0u);

  auto r = home.get("/api/machine/export?name=none");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json(), (json{{"error", "機種「none」が見つかりません"}}));
  r = home.get("/api/machine/export");
  EXPECT_EQ(r.json(), (json{{"error", "機種名がありません"}}));
}

TEST_F(PresetsTransfer, ImportedPresetAppliesAsAtHome) {
  ASSERT_TRUE(away.start()) << away.err();
  auto r = importFile(away, exported.body);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"name\":\"機種A\",\"maker\":\"メーカー\"}\n");
  EXPECT_EQ(away.file("images/sub/cherry.png"), kCherry);
  // big.png is absent here because the export did not carry it. The preset still names it, and the
  // import neither fails nor clears that address.
  EXPECT_EQ(filesBelow(away.path("images")), std::vector<std::string>{"sub/cherry.png"});
  json stored = json::parse(away.file("machines/" + key + ".json"));
  EXPECT_EQ(stored.count("images"), 0u);
  EXPECT_EQ(stored["settings"]["payoutImg"][1], "/img/big.png");  // left as it was

  // Machine 2 is used on both sides because home's machine 1 already had these settings from its
  // autosave, so applying the preset there would prove little.
  const std::string apply = json{{"m", 2}, {"name", key}}.dump();
  ASSERT_EQ(home.post("/api/machine/apply", apply).status, 200);
  ASSERT_EQ(away.post("/api/machine/apply", apply).status, 200);
  json a = settingsOf(home, 2), b = settingsOf(away, 2);
  // Equality alone would also hold if both sides had lost the same setting, so a few values are
  // compared with kMachine as well.
  EXPECT_EQ(a, b);
  EXPECT_EQ(b["pinMap"], json::array({5, 0, 4}));
  EXPECT_EQ(b["countdown"][2], 12);
  EXPECT_EQ(b["payoutImg"][0], "/img/sub/cherry.png");
  EXPECT_EQ(b["machineName"], "機種A");

  // The same file again: no second copy of the picture.
  ASSERT_EQ(importFile(away, exported.body).status, 200);
  EXPECT_EQ(filesBelow(away.path("images")), std::vector<std::string>{"sub/cherry.png"});
}

TEST_F(PresetsTransfer, ADifferentLocalPictureIsKeptAndTheImportStampedBesideIt) {
  away.writeFile("images/sub/cherry.png", "LOCAL");
  ASSERT_TRUE(away.start()) << away.err();
  ASSERT_EQ(importFile(away, exported.body).status, 200);
  EXPECT_EQ(away.file("images/sub/cherry.png"), "LOCAL");
  auto files = filesBelow(away.path("images"));
  ASSERT_EQ(files.size(), 2u);
  // '.' sorts before '_', so the local picture comes first and the stamped one second; the choice
  // also works the other way round.
  const std::string stamped = files[0] == "sub/cherry.png" ? files[1] : files[0];
  // The digits depend on the time of the import, so the length, the prefix and the content are
  // checked instead of the exact name.
  ASSERT_EQ(stamped.size(), std::string("sub/cherry_hhmmss.png").size()) << stamped;
  EXPECT_TRUE(stamped.starts_with("sub/cherry_")) << stamped;
  EXPECT_EQ(away.file("images/" + stamped), kCherry);
  json s = json::parse(away.file("machines/" + key + ".json"))["settings"];
  // Entries 0 and 2 shared the picture, so both must move to the new address. One left behind
  // would show the local picture in its place.
  EXPECT_EQ(s["payoutImg"][0], "/img/" + stamped);
  EXPECT_EQ(s["payoutImg"][2], "/img/" + stamped);
}

TEST_F(PresetsTransfer, HostileImportsAreRefusedOrContained) {
  ASSERT_TRUE(away.start()) << away.err();
  const std::string png = "data:image/png;base64," + kvr::base64Encode(kvr::asBytes(kCherry));
  // Builds a variation of the good export. The patch is merged member by member, so a patch of
  // settings.gapMs leaves the other settings alone and the changed value is the sole reason for a
  // refusal.
  auto withImages = [&](json images, json patch = json::object()) {
    json j = exported.json();
    j["images"] = std::move(images);
    j.merge_patch(patch);
    return j.dump();
  };

  // The last three rows carry a valid picture, so the check for an empty images folder after the
  // loop shows that app, kind and name are judged before any picture is written. The name in the
  // last row has nothing usable in it and counts as missing.
  struct Case {
    std::string body;
    std::string error;  // prefix of the error text
  } refused[] = {
      {"", "機種設定ファイルを読めません: "},
      {"{\"app\":\"KVR\",", "機種設定ファイルを読めません: "},
      {"[1,2]", "機種設定ファイルを読めません: "},
      {withImages(json{{"x.png", 5}}), "機種設定ファイルを読めません: images"},
      {withImages(json::object(), json{{"settings", {{"gapMs", "slow"}}}}), "機種設定ファイルを読めません: settings"},
      {withImages(json{{"evil.png", png}}, json{{"app", "RXQ7Counter"}}), "KVR の機種設定ファイルではありません"},
      {withImages(json{{"evil.png", png}}, json{{"kind", "layout"}}), "KVR の機種設定ファイルではありません"},
      {withImages(json{{"evil.png", png}}, json{{"name", " ..._"}}), "機種名がありません"},
  };
  for (const auto& c : refused) {
    auto r = importFile(away, c.body);
    EXPECT_EQ(r.status, 400) << c.body.substr(0, 80);
    std::string err = r.json().value("error", "");
    EXPECT_TRUE(err.starts_with(c.error)) << err;
  }
  // A refused file leaves nothing behind, pictures included.
  EXPECT_TRUE(filesBelow(away.path("images")).empty());
  // Both files are there from the start of the core, so the list shows that no refused import
  // added a preset.
  EXPECT_EQ(filesBelow(away.path("machines")),
            (std::vector<std::string>{".installed", "サミー／北斗の拳（例）.json"}));

  // Picture paths that try to leave the folder land inside it; wrong types are skipped.
  json images = {{"../../../outside.png", png},
                 {"sub/../../up.png", png},
                 {"ok/deep.png", png},
                 {"x.png", "data:image/gif;base64,R0lG"},
                 {"y.exe", "data:image/png;base64,QUJD"},
                 {"z.svg", "data:image/svg+xml;base64,@@@@"}};
  auto r = importFile(away, withImages(images));
  ASSERT_EQ(r.status, 200) << r.body;
  // Parent steps are dropped: "../../../outside.png" becomes outside.png and "sub/../../up.png"
  // becomes up.png. The GIF, the .exe name and the SVG whose data is not Base64 are passed over
  // without failing the import.
  EXPECT_EQ(filesBelow(away.path("images")),
            (std::vector<std::string>{"ok/deep.png", "outside.png", "up.png"}));
  EXPECT_FALSE(fs::exists(fs::path(away.dir()).parent_path() / "outside.png"));
  EXPECT_FALSE(fs::exists(fs::path(away.dir()) / "outside.png"));

  // A link in the pictures folder that leads out of the data folder is not written through.
  const fs::path elsewhere = fs::path(away.dir()).parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, away.path("images/linked"));
  // The first path would put a file straight through the link; the second would first need a new
  // folder behind it. An empty target rules out both, and the preset itself is still accepted.
  r = importFile(away, withImages(json{{"linked/p.png", png}, {"linked/new/q.png", png}}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // The method and the body size are checked before anything is read.
  r = away.get("/api/machine/import");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.body, "POST only\n");
  // One byte over the limit of 12 * 1024 * 1024 = 12582912. The body is nothing but blanks, so a
  // parser would have answered 400 instead of 413.
  r = importFile(away, std::string(12582913, ' '));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.json(), (json{{"error", "送信データが大きすぎます（上限 12 MiB）"}}));
}

TEST(PresetsTransferLarge, ExportWithManyLargePicturesStaysImportable) {
  kvrtest::Core home, away;
  json imgs = json::array();
  // Seventeen pictures of exactly 1 MiB, each small enough by itself, come to about 23.8 MB as
  // Base64. Together they cannot fit, so the export has to leave some out.
  for (int i = 0; i < 17; i++) {
    std::string name = "p" + std::to_string(i) + ".png";
    home.writeFile("images/" + name, std::string(1 << 20, static_cast<char>('a' + i)));
    imgs.push_back("/img/" + name);
  }
  home.writeFile("autosave/machine1.json", json{{"settings", {{"payoutImg", imgs}}}}.dump());
  ASSERT_TRUE(home.start()) << home.err();
  ASSERT_EQ(home.post("/api/machine/save", R"({"m":1,"name":"big"})").status, 200);
  auto r = home.get("/api/machine/export?name=big");
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
  EXPECT_LE(r.body.size(), 12582912u);
  const size_t embedded = r.json()["images"].size();
  // Exactly: 1048576 bytes become 1398104 characters. Eight of them take 11184832, and a ninth
  // would bring the sum to 12582936, which is 24 over the limit even before the rest of the JSON.
  EXPECT_EQ(embedded, 8u);  // 1 MiB is 1.4 MB of Base64: eight fit into 12 MiB

  ASSERT_TRUE(away.start()) << away.err();
  auto in = away.post("/api/machine/import", r.body);
  ASSERT_EQ(in.status, 200) << in.body;
  EXPECT_EQ(filesBelow(away.path("images")).size(), embedded);
  json s = json::parse(away.file("machines/big.json"))["settings"];
  EXPECT_EQ(s["payoutImg"], imgs);  // the addresses of the pictures left out stay as they were
}

TEST_F(PresetsTransfer, LargestAcceptedImportIsRead) {
  ASSERT_TRUE(away.start()) << away.err();
  // Padded with blanks to exactly the 12 MiB limit.
  std::string body = exported.body;
  // JSON allows blanks after the value, so the padded text still parses. The subtraction is
  // unsigned and relies on the export being smaller than the limit, which holds with its one tiny
  // picture.
  body.append(12582912 - body.size(), ' ');
  auto r = importFile(away, body);
  EXPECT_EQ(r.status, 200) << r.body.substr(0, 200);
}

}  // namespace
