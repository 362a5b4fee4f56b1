// Layouts and sounds through the real core: the layout document's save, read, delete and change
// counter; the music and sound-effect lists, their file trees and the open actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "live_sse.h"
#include "support/core.h"

namespace {

using kvrtest::Core;
using kvrtest::request;
namespace fs = std::filesystem;

// Expected on every answer from the sound trees, the 404s included. The sandbox directive and the
// default of 'none' keep a file opened as a page from running scripts.
const char* kCSP = "default-src 'none'; img-src 'self' data:; style-src 'unsafe-inline'; sandbox";

// Each test gets its own Core, started in SetUp; a failed start ends the test before its body
// runs.
class LayoutsSounds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(core.start()) << core.err(); }
  // Reads the change counter of one layout from /api/info. A layout without an entry counts as 0,
  // so a first change is seen as 1.
  int64_t layoutVer(const std::string& name) {
    auto j = core.get("/api/info").json();
    if (!j.contains("layoutVer") || !j["layoutVer"].contains(name)) return 0;
    return j["layoutVer"][name].get<int64_t>();
  }
  Core core;
};

// The slash and colon in the name become underscores, and file, reads and counter all go by the
// cleaned name. The double space in the document would be lost if it were parsed and written out
// again.
TEST_F(LayoutsSounds, LayoutSaveReadDeleteAndCounter) {
  const std::string doc = "{\"version\":1,  \"widgets\":[]}";
  auto saved = core.post("/api/layout?name=a/b:c", doc);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, "{\"saved\":\"a_b_c\"}\n");
  EXPECT_EQ(core.file("layouts/a_b_c.json"), doc);  // stored as sent

  auto read = core.get("/api/layout?name=a_b_c");
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body, doc);
  EXPECT_EQ(read.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(read.header("Cache-Control"), "no-store");

  EXPECT_EQ(core.post("/api/layout?name=a_b_c", doc).status, 200);
  // Two saves: the first was sent as a/b:c and the second as a_b_c, and both count for the same
  // layout.
  EXPECT_EQ(layoutVer("a_b_c"), 2);
  auto names = core.get("/api/layouts").json();
  EXPECT_NE(std::find(names.begin(), names.end(), "a_b_c"), names.end());

  // A broken document changes neither the file nor the counter.
  auto bad = core.post("/api/layout?name=a_b_c", "{\"version\":");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json()["error"], "JSONが不正です");
  EXPECT_EQ(core.file("layouts/a_b_c.json"), doc);
  EXPECT_EQ(layoutVer("a_b_c"), 2);

  auto del = request(core.port(), "DELETE", "/api/layout?name=a_b_c");
  EXPECT_EQ(del.body, "{\"ok\":true}\n");
  EXPECT_FALSE(core.exists("layouts/a_b_c.json"));
  // Deleting raises the counter instead of clearing it, so a client that saw 2 can notice the
  // change.
  EXPECT_EQ(layoutVer("a_b_c"), 3);
  auto gone = core.get("/api/layout?name=a_b_c");
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body, "{\"error\":\"見つかりません\"}\n");

  // Deleting a layout that never existed still counts.
  EXPECT_EQ(request(core.port(), "DELETE", "/api/layout?name=never").body, "{\"ok\":true}\n");
  EXPECT_EQ(layoutVer("never"), 1);
}

TEST_F(LayoutsSounds, LayoutChangesReachOpenStreams) {
  kvrtest::SseClient stream;
  ASSERT_TRUE(stream.open(core.port()));
  if (stream.status() == 404) GTEST_SKIP() << "no event stream in this build";
  stream.drain(300);  // the first messages of a new client
  auto seen = [&](int64_t want) {
    // Waits for one exact counter value, for at most 20 seconds. Messages of other kinds, and info
    // messages that do not hold the wanted value, are passed over, since the stream also carries
    // unrelated updates.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      auto m = stream.next(500);
      if (!m || m->event != "info") continue;
      auto j = nlohmann::json::parse(m->data, nullptr, false);
      if (j.is_object() && j.contains("layoutVer") && j["layoutVer"].value("L", int64_t{0}) == want) {
        return true;
      }
    }
    return false;
  };
  ASSERT_EQ(core.post("/api/layout?name=L", "{}").status, 200);
  EXPECT_TRUE(seen(1));
  ASSERT_EQ(request(core.port(), "DELETE", "/api/layout?name=L").status, 200);
  EXPECT_TRUE(seen(2));
}

TEST_F(LayoutsSounds, LayoutNamesAndBodies) {
  // Empty, dot-only and blank names are refused. The last two are percent-encoded spaces, two
  // ordinary ones and one ideographic space, so blankness is judged after decoding and not for
  // ASCII alone.
  const char* badNames[] = {"", "..", ".", "%20%20", "%E3%80%80"};
  for (const char* n : badNames) {
    auto r = core.post(std::string("/api/layout?name=") + n, "{}");
    EXPECT_EQ(r.status, 400) << n;
    EXPECT_EQ(r.json()["error"], "レイアウト名が不正です") << n;
    EXPECT_EQ(core.get(std::string("/api/layout?name=") + n).json()["error"], "レイアウト名が不正です");
  }
  // Names that try to leave the folder are cleaned into plain file names inside it.
  ASSERT_EQ(core.post("/api/layout?name=..%2F..%2Fconfig", "{}").json()["saved"], ".._.._config");
  // Only the slashes are replaced and the dots stay, so ../../config becomes the single file name
  // .._.._config inside layouts.
  EXPECT_TRUE(core.exists("layouts/.._.._config.json"));
  EXPECT_FALSE(core.exists("config.json"));
  EXPECT_EQ(core.get("/api/layout?name=../../config").status, 200);  // the same cleaned file

  // Two brackets and 8388606 spaces make 8388608 bytes, a valid empty array at the limit. One more
  // space is still valid JSON, so the refusal below comes from the size alone, although the error
  // text is the same as for broken JSON.
  const std::string valid = "[" + std::string(8 * 1024 * 1024 - 2, ' ') + "]";  // exactly 8 MiB
  EXPECT_EQ(core.post("/api/layout?name=big", valid).status, 200);
  auto over = core.post("/api/layout?name=big2", valid + " ");
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.json()["error"], "JSONが不正です");
  EXPECT_FALSE(core.exists("layouts/big2.json"));
}

// The two trees follow different rules. A hidden file is listed and served under BGM but not under
// SE, and a subfolder of BGM answers 200 where one of SE gives 404. In both, files that are not
// sounds are left out of the list and answer 404, and the extension may be upper case.
TEST_F(LayoutsSounds, SoundListsAndTrees) {
  core.writeFile("BGM/.intro.mp3", "bgm-hidden");
  core.writeFile("BGM/set/song.FLAC", "flac");
  core.writeFile("BGM/page.html", "<script>alert(1)</script>");
  core.writeFile("SE/.hit.wav", "x");
  core.writeFile("SE/fx/hit.ogg", "ogg");
  core.writeFile("SE/fx/page.svg", "<svg onload=alert(1)/>");

  auto bgm = core.get("/api/bgm").json();
  EXPECT_EQ(bgm["dir"], core.path("BGM"));
  EXPECT_EQ(bgm["files"], (nlohmann::json{".intro.mp3", "set/song.FLAC"}));
  auto se = core.get("/api/se").json();
  EXPECT_EQ(se["dir"], core.path("SE"));
  EXPECT_EQ(se["files"], nlohmann::json{"fx/hit.ogg"});

  struct Case {
    const char* path;
    int status;
    const char* body;  // "" = not checked
  };
  const Case cases[] = {
      {"/bgm/.intro.mp3", 200, "bgm-hidden"},
      {"/bgm/set/song.FLAC", 200, "flac"},
      {"/bgm/page.html", 404, "404 page not found\n"},
      {"/bgm/../config.json", 404, ""},
      {"/bgm/..%2F..%2Fconfig.json", 404, ""},
      {"/bgm/set/", 200, ""},
      {"/se/fx/hit.ogg", 200, "ogg"},
      {"/se/fx/page.svg", 404, "404 page not found\n"},
      {"/se/fx/", 404, "404 page not found\n"},
      {"/se/fx", 404, "404 page not found\n"},
      {"/se/", 404, "404 page not found\n"},
      {"/se/.hit.wav", 404, ""},
      {"/se/%2e%2e/BGM/set/song.FLAC", 404, ""},
  };
  // The paths that climb out of a folder come plain, with encoded slashes and with encoded dots.
  // The last one aims at a file that exists and is served under /bgm/, so its 404 shows that the
  // SE tree does not reach into its neighbour.
  for (const auto& c : cases) {
    auto r = core.get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (*c.body) {
      EXPECT_EQ(r.body, c.body) << c.path;
    }
    EXPECT_EQ(r.header("Content-Security-Policy"), kCSP) << c.path;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.path;
  }
  EXPECT_EQ(core.get("/se/fx/hit.ogg").header("Content-Type"), "audio/ogg");
}

TEST_F(LayoutsSounds, SoundFoldersAreCreatedAndOpened) {
  fs::remove_all(core.path("BGM"));
  fs::remove_all(core.path("SE"));
  // Listing a missing folder gives an empty array and creates the folder.
  EXPECT_EQ(core.get("/api/bgm").json()["files"], nlohmann::json::array());
  EXPECT_TRUE(fs::is_directory(core.path("BGM")));
  // Removed again so that the open action has to create it. SE has been missing since the start of
  // the test, and no SE listing is requested, so its folder too must come from the open action.
  fs::remove_all(core.path("BGM"));
  for (const char* which : {"bgm", "se"}) {
    std::string ep = std::string("/api/") + which + "/open";
    auto get = core.get(ep);
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.body, "POST only\n");
    auto r = core.post(ep, "");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["ok"], true);
  }
  EXPECT_EQ(core.post("/api/bgm/open", "").json()["dir"], core.path("BGM"));
  EXPECT_TRUE(fs::is_directory(core.path("BGM")));
  EXPECT_TRUE(fs::is_directory(core.path("SE")));
  // Two POSTs in the loop and one after it make three calls. The test waits for them because the
  // opener may run only after the answer has been sent.
  ASSERT_TRUE(kvrtest::waitUntil([&] { return core.openerCalls().size() >= 3; }));
  for (const auto& call : core.openerCalls()) {
    EXPECT_TRUE(call.find(core.path("BGM")) != std::string::npos ||
                call.find(core.path("SE")) != std::string::npos)
        << call;
  }
}

}  // namespace
