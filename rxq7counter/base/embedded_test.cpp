/*
 * Compares embedded files with the same files on disk, then probes paths that must miss, and
 * checks media types from a table. The disk side is read below KVR_SOURCE_DIR, so the source tree
 * has to be present when the test runs.
 */
#include "base/embedded.h"

#include <gtest/gtest.h>

#include "base/atomicfile.h"

namespace kvr {
namespace {

TEST(Embedded, FilesComeBackByteForByte) {
  for (const char* path : {"fonts/OFL.txt", "fonts/DSEG7Classic-Bold.woff2", "fonts/DSEG14Classic-Regular.woff2"}) {
    const EmbeddedFile* f = findEmbedded(path);
    ASSERT_NE(f, nullptr) << path;
    std::string err;
    std::string disk = readFile(std::string(KVR_SOURCE_DIR) + "/rxq7counter/web/" + path, err);
    // A failed read stops here, before its result could be compared as file content.
    ASSERT_EQ(err, "");
    EXPECT_EQ(f->data, disk) << path;
  }
  EXPECT_EQ(findEmbedded("fonts"), nullptr);
  EXPECT_EQ(findEmbedded("../CMakeLists.txt"), nullptr);
  EXPECT_EQ(findEmbedded(""), nullptr);
  auto files = embeddedFiles();
  // Strict less-than also rules out duplicate paths; findEmbedded's binary search relies on this
  // order.
  for (size_t i = 1; i < files.size(); i++) EXPECT_LT(files[i - 1].path, files[i].path);
}

TEST(Embedded, MediaTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"console.html", "text/html; charset=utf-8"},
      {"common.js", "text/javascript; charset=utf-8"},
      {"a/b.CSS", "text/css; charset=utf-8"},
      {"fonts/x.woff2", "font/woff2"},
      {"icons/bar.svg", "image/svg+xml"},
      {"p.JPEG", "image/jpeg"},
      {"noext", "application/octet-stream"},
      {"dir.d/noext", "application/octet-stream"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(mediaTypeFor(path), want) << path;
}

}  // namespace
}  // namespace kvr
