// The tags are shared with every ranking server; the document that server operators read must
// name the values this code uses.
#include "rxq7auth/tags.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "rxq7auth/crypto.h"

namespace kvr {
namespace {

// The text after "<name>: " on the line that begins with it, or "" when there is none.
std::string docValue(const std::string& doc, const std::string& name) {
  std::istringstream in(doc);
  std::string line, prefix = name + ": ";
  while (std::getline(in, line)) {
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return "";
}

TEST(Tags, RankingDocumentListsTheConstants) {
  std::ifstream f(std::string(KVR_SOURCE_DIR) + "/docs/RANKING.md");
  ASSERT_TRUE(f) << "docs/RANKING.md";
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(docValue(ss.str(), "login tag"), hexEncode(kLoginTag));
  EXPECT_EQ(docValue(ss.str(), "snapshot tag"), hexEncode(kSnapshotTag));
  EXPECT_EQ(kLoginTag.back(), 0);  // the login tag ends with a zero byte
  EXPECT_EQ(hexEncode(kLoginTag).size(), 22u);
}

}  // namespace
}  // namespace kvr
