#include "rank/server_url.h"

#include <gtest/gtest.h>

#include "rxq7auth/tags.h"

namespace kvr {
namespace {

TEST(RankServer, BaseAndOriginOfAcceptedSettings) {
  struct {
    const char* setting;
    const char* base;
    const char* origin;
  } cases[] = {
      {"", kDefaultRankServer, "https://ranking.invalid"},
      {"/", kDefaultRankServer, "https://ranking.invalid"},
      {"https://rank.example//", "https://rank.example", "https://rank.example"},
      {"https://rank.example/v2/", "https://rank.example/v2", "https://rank.example"},
      {"https://Rank.Example:8443/a/b", "https://Rank.Example:8443/a/b", "https://rank.example:8443"},
      {"HTTPS://rank.example", "HTTPS://rank.example", "https://rank.example"},
      // A written default port is part of the origin: the port only when written.
      {"https://rank.example:443", "https://rank.example:443", "https://rank.example:443"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:9/", "http://localhost:9", "http://localhost:9"},
      {"http://localhost", "http://localhost", "http://localhost"},
  };
  for (const auto& c : cases) {
    auto s = rankServer(c.setting);
    ASSERT_TRUE(s.ok()) << c.setting << ": " << s.err;
    EXPECT_EQ(s.value.base, c.base) << c.setting;
    EXPECT_EQ(s.value.origin, c.origin) << c.setting;
  }
}

TEST(RankServer, RefusesWhatCouldLeakTheToken) {
  for (const char* bad : {
           "http://rank.example",          // clear text to another host
           "http://192.168.1.2:8080",      // a private network is another host too
           "http://10.0.0.1",
           "http://[::1]:8080",            // only the two loopback names are allowed
           "ftp://rank.example",
           "file:///etc/passwd",
           "rank.example",                 // no scheme
           "https://",                     // no host
           "https://user:pw@rank.example",  // user information
           "https://user@rank.example",
           "https://@rank.example",
           "https://rank.example/?a=1",     // a query or a fragment is no base
           "https://rank.example/#x",
           "https://rank.example/v2#//",     // empty ones too: a path appended would land in them
           "https://rank.example?",
           "https://rank example",
           "https://rank.example:99999",
       }) {
    auto s = rankServer(bad);
    EXPECT_FALSE(s.ok()) << bad;
    EXPECT_EQ(s.err, kRankNeedHTTPS) << bad;
  }
  EXPECT_FALSE(rankServer(std::string("https://rank.example\0.evil", 26)).ok());
}

}  // namespace
}  // namespace kvr
