// Pictures through the real core: upload, lists, the /img/ tree with its headers, opening the
// folder, and a traversal table for every way a request could leave the pictures folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/core.h"

namespace {

using kvrtest::Core;
using kvrtest::request;
namespace fs = std::filesystem;

const char* kCSP = "default-src 'none'; img-src 'self' data:; style-src 'unsafe-inline'; sandbox";
const char* kNotImage = "画像ファイル(png/jpg/gif/webp/svg)を選んでください";

struct FormPart {
  std::string name, filename, data;
  bool file = false;
};

std::string formBody(const std::vector<FormPart>& parts) {
  std::string b;
  for (const auto& p : parts) {
    b += "--KVRB0undary\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
    if (p.file) b += "; filename=\"" + p.filename + "\"\r\nContent-Type: application/octet-stream";
    b += "\r\n\r\n" + p.data + "\r\n";
  }
  return b + "--KVRB0undary--\r\n";
}

kvrtest::Response upload(const Core& c, const std::vector<FormPart>& parts) {
  return request(c.port(), "POST", "/api/upload", formBody(parts),
                 {{"Content-Type", "multipart/form-data; boundary=KVRB0undary"}});
}

FormPart file(const std::string& filename, const std::string& data) { return {"file", filename, data, true}; }
FormPart dirValue(const std::string& v) { return {"dir", "", v, false}; }

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(core.start()) << core.err(); }
  Core core;
};

TEST_F(Pictures, UploadNameRuleAndAddress) {
  auto r = upload(core, {file("my photo (1).PNG", "png-bytes")});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["url"], "/img/my_photo__1_.PNG");
  EXPECT_EQ(core.file("images/my_photo__1_.PNG"), "png-bytes");

  auto got = core.get("/img/my_photo__1_.PNG");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "png-bytes");
  EXPECT_EQ(got.header("Content-Type"), "image/png");
  EXPECT_EQ(got.header("Content-Security-Policy"), kCSP);
  EXPECT_EQ(got.header("X-Content-Type-Options"), "nosniff");

  // Uploading the same name again replaces the picture.
  ASSERT_EQ(upload(core, {file("my photo (1).PNG", "second")}).status, 200);
  EXPECT_EQ(core.file("images/my_photo__1_.PNG"), "second");
}

TEST_F(Pictures, UploadIntoASubFolderOrTheTop) {
  struct Case {
    std::string dir;
    std::string url;
  };
  const Case cases[] = {
      {"set1/faces", "/img/set1/faces/a.svg"},
      {"../x", "/img/a.svg"},
      {"a:b", "/img/a.svg"},
      {"/etc", "/img/a.svg"},
      {".hidden", "/img/a.svg"},
      {"a/../..", "/img/a.svg"},
      {"a%2F..", "/img/a.svg"},
      {std::string(300, 'd'), "/img/a.svg"},
      {"/", "/img/a.svg"},
  };
  for (const auto& c : cases) {
    auto r = upload(core, {dirValue(c.dir), file("a.svg", "<svg/>")});
    ASSERT_EQ(r.status, 200) << c.dir << ": " << r.body;
    EXPECT_EQ(r.json()["url"], c.url) << c.dir;
  }
  EXPECT_TRUE(core.exists("images/set1/faces/a.svg"));
  EXPECT_FALSE(fs::exists(fs::path(core.dir()) / "x"));
  EXPECT_FALSE(fs::exists(fs::path(core.dir()).parent_path() / "x"));
}

TEST_F(Pictures, UploadRefusals) {
  struct Case {
    const char* what;
    std::string body;
    std::string contentType;
    std::string error;  // exact text; "" = any
  };
  const std::string mp = "multipart/form-data; boundary=KVRB0undary";
  const Case cases[] = {
      {"not an image", formBody({file("a.bmp", "x")}), mp, kNotImage},
      {"no extension", formBody({file("picture", "x")}), mp, kNotImage},
      {"script", formBody({file("x.png.html", "<script>")}), mp, kNotImage},
      {"no file part", formBody({dirValue("a")}), mp, "ファイルが含まれていません"},
      {"not a form", "{}", "application/json", "アップロードの形式が正しくありません"},
      {"no boundary", formBody({file("a.png", "x")}), "multipart/form-data", ""},
      {"broken form", "--KVRB0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n\r\nx",
       mp, ""},
  };
  for (const auto& c : cases) {
    auto r = request(core.port(), "POST", "/api/upload", c.body, {{"Content-Type", c.contentType}});
    EXPECT_EQ(r.status, 400) << c.what;
    auto j = r.json();
    ASSERT_TRUE(j.is_object()) << c.what << ": " << r.body;
    if (!c.error.empty()) {
      EXPECT_EQ(j["error"], c.error) << c.what;
    }
    EXPECT_NE(j["error"], "") << c.what;
  }
  EXPECT_EQ(core.get("/api/images").body, "[]\n");
  // Nothing left behind, not even a temporary file.
  EXPECT_TRUE(fs::is_empty(core.path("images")));
  EXPECT_EQ(request(core.port(), "GET", "/api/upload").status, 405);
}

TEST_F(Pictures, UploadsUpToTheRouteLimitAreStoredLargerOnesAre413) {
  // Far above every other route's limit, well within the upload's own.
  std::string big(20u << 20, 'p');
  auto r = request(core.port(), "POST", "/api/upload", formBody({file("big.png", big)}),
                   {{"Content-Type", "multipart/form-data; boundary=KVRB0undary"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["url"], "/img/big.png");
  EXPECT_EQ(fs::file_size(core.path("images/big.png")), big.size());

  auto over = request(core.port(), "POST", "/api/upload", "",
                      {{"Content-Type", "multipart/form-data; boundary=KVRB0undary"},
                       {"Content-Length", std::to_string((64u << 20) + 1)}},
                      std::chrono::seconds(20));
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.json()["error"], "送信データが大きすぎます（上限 64 MiB）") << over.body;
  EXPECT_EQ(core.get("/api/info").status, 200);
}

TEST_F(Pictures, NoUploadThroughALinkOutOfTheDataFolderButReadingStays) {
  char tmpl[] = "/tmp/kvr-away-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path away = tmpl;
  std::ofstream(away / "seen.png") << "outside";
  fs::create_directory_symlink(away, core.path("images/out"));
  for (std::string d : {"out", "out/new"}) {
    auto r = upload(core, {dirValue(d), file("a.png", "bytes")});
    EXPECT_EQ(r.status, 400) << d;
    EXPECT_EQ(r.json()["error"], "データフォルダの外には書き込めません") << d;
    r = request(core.port(), "POST", "/api/upload?dir=" + d, formBody({file("a.png", "bytes")}),
                {{"Content-Type", "multipart/form-data; boundary=KVRB0undary"}});
    EXPECT_EQ(r.status, 400) << d;
  }
  std::vector<std::string> outside;
  for (const auto& e : fs::recursive_directory_iterator(away)) outside.push_back(e.path().filename());
  EXPECT_EQ(outside, std::vector<std::string>{"seen.png"});
  // A link the player made is still read through.
  auto got = core.get("/img/out/seen.png");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "outside");
  fs::remove_all(away);
}

TEST_F(Pictures, ListsWithDepthAndHiddenRules) {
  core.writeFile("images/a/b/c/d/e/deep.png", "x");
  core.writeFile("images/top.JPG", "x");
  core.writeFile("images/notes.txt", "x");
  core.writeFile("images/.cache/x.png", "x");
  auto tree = core.get("/api/imagetree").json();
  EXPECT_EQ(tree["files"], (nlohmann::json{"a/b/c/d/e/deep.png", "top.JPG"}));
  EXPECT_EQ(tree["dirs"], (nlohmann::json{"a", "a/b", "a/b/c", "a/b/c/d"}));
  EXPECT_EQ(core.get("/api/images").json(), tree["files"]);
}

TEST_F(Pictures, ImageTreeCreatesTheFolder) {
  fs::remove_all(core.path("images"));
  EXPECT_EQ(core.get("/api/images").body, "[]\n");
  EXPECT_FALSE(core.exists("images"));
  EXPECT_EQ(core.get("/api/imagetree").body, "{\"files\":[],\"dirs\":[]}\n");
  EXPECT_TRUE(fs::is_directory(core.path("images")));
}

TEST_F(Pictures, TreeRequestsStayInside) {
  core.writeFile("images/ok.png", "inside");
  core.writeFile("images/.secret.png", "hidden");
  core.writeFile("secret.txt", "outside");  // in the data folder, beside images/
  const char* paths[] = {
      "/img/../secret.txt",
      "/img/%2e%2e/secret.txt",
      "/img/..%2fsecret.txt",
      "/img/..%2Fsecret.txt",
      "/img/sub/..%2F..%2Fsecret.txt",
      "/img/%2F..%2Fsecret.txt",
      "/img//etc/passwd",
      "/img/%2Fetc%2Fpasswd",
      "/img/.secret.png",
      "/img/%2esecret.png",
      "/img/ok.png%00.txt",
      "/img/ok.png/",
      "/img/..\\secret.txt",
  };
  for (const char* p : paths) {
    auto r = core.get(p);
    EXPECT_NE(r.status, 200) << p;
    EXPECT_EQ(r.body.find("outside"), std::string::npos) << p;
    EXPECT_EQ(r.body.find("hidden"), std::string::npos) << p;
    if (r.status == 404) {
      EXPECT_EQ(r.header("Content-Security-Policy"), kCSP) << p;
    }
  }
  auto longName = core.get("/img/" + std::string(300, 'a') + ".png");
  EXPECT_EQ(longName.status, 404);
  EXPECT_EQ(core.get("/img/./ok.png").status, 404);
  EXPECT_EQ(core.get("/img/ok.png").body, "inside");
}

TEST_F(Pictures, FolderListingIsEscapedText) {
  core.writeFile("images/sub/<img src=x onerror=alert(1)>.png", "x");
  auto r = core.get("/img/sub/");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r.header("Content-Security-Policy"), kCSP);
  EXPECT_EQ(r.body.find("<img"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("&lt;img src=x onerror=alert(1)&gt;.png"), std::string::npos) << r.body;
}

TEST_F(Pictures, RangeRequests) {
  core.writeFile("images/r.png", "0123456789");
  auto r = request(core.port(), "GET", "/img/r.png", "", {{"Range", "bytes=2-4"}});
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, "234");

  struct Case {
    const char* range;
    int status;
    const char* body;          // nullptr: not compared
    const char* contentRange;  // "" when absent, nullptr: not compared
  };
  const Case cases[] = {
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=8-", 206, "89", "bytes 8-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"bytes=10-", 416, nullptr, "bytes */10"},
      {"bytes=100-200", 416, nullptr, "bytes */10"},
      // Refused by the server while it reads the header, before any file is looked at.
      {"bytes=18446744073709551615-", 416, nullptr, nullptr},
      {"bytes=0-1,4-5", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    auto got = request(core.port(), "GET", "/img/r.png", "", {{"Range", c.range}});
    EXPECT_EQ(got.status, c.status) << c.range;
    if (c.body) {
      EXPECT_EQ(got.body, c.body) << c.range;
    }
    EXPECT_EQ(got.header("Content-Length"), std::to_string(got.body.size())) << c.range;
    if (c.contentRange) {
      EXPECT_EQ(got.header("Content-Range"), c.contentRange) << c.range;
    }
  }
  // The same rules below the other trees; a folder listing is never cut.
  core.writeFile("BGM/a.mp3", "abcdef");
  auto bgm = request(core.port(), "GET", "/bgm/a.mp3", "", {{"Range", "bytes=6-"}});
  EXPECT_EQ(bgm.status, 416);
  core.writeFile("images/sub/x.png", "x");
  auto listing = request(core.port(), "GET", "/img/sub/", "", {{"Range", "bytes=0-1"}});
  EXPECT_EQ(listing.status, 200);
  EXPECT_NE(listing.body.find("x.png"), std::string::npos) << listing.body;
  EXPECT_EQ(core.get("/api/info").status, 200);
}

TEST_F(Pictures, OpenShowsTheFolder) {
  core.writeFile("images/set1/x.png", "x");
  struct Case {
    std::string body;
    std::string dir;  // relative to the data folder
  };
  const Case cases[] = {
      {"{\"dir\":\"set1\"}", "images/set1"},
      {"{\"dir\":\"missing\"}", "images"},
      {"{\"dir\":\"../autosave\"}", "images"},
      {"{\"dir\":7}", "images"},
      {"not json", "images"},
      {"", "images"},
      {"{\"dir\":\"set1\"" + std::string(5000, ' ') + "}", "images"},  // cut at 4096 bytes
  };
  for (const auto& c : cases) {
    auto r = core.post("/api/images/open", c.body);
    ASSERT_EQ(r.status, 200) << c.body.substr(0, 30) << ": " << r.body;
    EXPECT_EQ(r.json()["dir"], core.path(c.dir)) << c.body.substr(0, 30);
    EXPECT_EQ(r.json()["ok"], true);
  }
  // The opener runs detached: wait for all of its calls.
  ASSERT_TRUE(kvrtest::waitUntil([&] { return core.openerCalls().size() >= std::size(cases); }));
  auto calls = core.openerCalls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [&](const std::string& l) { return l.find(core.path("images/set1")) != std::string::npos; }),
            1);
  auto get = core.get("/api/images/open");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.body, "POST only\n");
  EXPECT_EQ(core.openerCalls().size(), std::size(cases));
}

}  // namespace
