// /api/fonts through the real core: HOME points at a temporary folder whose ~/.fonts and
// ~/.local/share/fonts hold fixture fonts (the machine's own fonts may be listed as well).
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "files/fontfixture.h"
#include "support/core.h"

namespace {

namespace fs = std::filesystem;
using kvr::fontfixture::win;

void writeBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(FontsApi, ListsHomeFontsAndCachesTheCatalogue) {
  kvrtest::Core core;
  const fs::path home = fs::path(core.dir()).parent_path() / "home";
  writeBytes(home / ".fonts/kvr-test.ttf",
             kvr::fontfixture::font({win(1, 0x0409, "KVR Test Gothic"), win(1, 0x0411, "KVRテストゴシック")}));
  writeBytes(home / ".local/share/fonts/sub/pair.TTC",
             kvr::fontfixture::collection({{win(1, 0x0409, "KVR Pair One")}, {win(1, 0x0409, ".KVR Hidden")}}));
  writeBytes(home / ".fonts/not-a-font.woff", kvr::fontfixture::font({win(1, 0x0409, "KVR Woff")}));

  const char* oldHome = getenv("HOME");
  std::string saved = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  bool started = core.start();
  if (oldHome) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  ASSERT_TRUE(started) << core.err();

  auto r = core.get("/api/fonts");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  auto j = r.json();
  ASSERT_TRUE(j.is_array()) << r.body;
  std::map<std::string, nlohmann::json> byFamily;
  bool jaGroupEnded = false;
  for (const auto& f : j) {
    ASSERT_TRUE(f.contains("family")) << f.dump();
    byFamily[f["family"].get<std::string>()] = f;
    // Families with a Japanese name come first.
    if (!f.contains("ja")) jaGroupEnded = true;
    EXPECT_FALSE(jaGroupEnded && f.contains("ja")) << f.dump();
  }
  ASSERT_TRUE(byFamily.count("KVR Test Gothic")) << r.body;
  EXPECT_EQ(byFamily["KVR Test Gothic"]["ja"], "KVRテストゴシック");
  ASSERT_TRUE(byFamily.count("KVR Pair One")) << r.body;
  EXPECT_FALSE(byFamily["KVR Pair One"].contains("ja"));
  EXPECT_FALSE(byFamily.count(".KVR Hidden"));
  EXPECT_FALSE(byFamily.count("KVR Woff"));

  // Any method answers the same catalogue; a font installed now is not seen for 10 minutes.
  writeBytes(home / ".fonts/later.ttf", kvr::fontfixture::font({win(1, 0x0409, "KVR Later")}));
  auto again = kvrtest::request(core.port(), "POST", "/api/fonts", "{}");
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body, r.body);
  EXPECT_EQ(core.stop(SIGINT), 0);
}

}  // namespace
