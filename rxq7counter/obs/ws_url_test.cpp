/*
 * Runs the address parser and the loopback check over tables of samples. Accepted rows also
 * compare the three parts, including the default port and path; refused rows cover scheme, host,
 * port and path.
 */
#include "obs/ws_url.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(WsUrl, OnlyPlainWebSocketAddressesWithAUsablePort) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* port;
    const char* path;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:4455", true, "127.0.0.1", "4455", "/"},
      {"ws://obs-pc.local", true, "obs-pc.local", "4455", "/"},
      {"ws://192.168.1.20:4460/path", true, "192.168.1.20", "4460", "/path"},
      {"ws://[::1]:4455", true, "::1", "4455", "/"},
      {"wss://127.0.0.1:4455", false, "", "", ""},
      {"http://127.0.0.1:4455", false, "", "", ""},
      {"127.0.0.1:4455", false, "", "", ""},
      {"ws://:4455", false, "", "", ""},
      {"ws://127.0.0.1:0", false, "", "", ""},
      {"ws://127.0.0.1:65536", false, "", "", ""},
      {"ws://127.0.0.1:44a5", false, "", "", ""},
      {"ws://user@host:4455", false, "", "", ""},
      {"ws://host:4455/a b", false, "", "", ""},
      {"ws://[::1", false, "", "", ""},
  };
  for (const auto& c : cases) {
    auto u = parseWsUrl(c.url);
    EXPECT_EQ(u.ok(), c.ok) << c.url << ": " << u.err;
    // A refused address has no parts to compare. An unexpected refusal was already reported above,
    // and the other rows still run.
    if (!c.ok || !u.ok()) continue;
    EXPECT_EQ(u.value.host, c.host) << c.url;
    EXPECT_EQ(u.value.port, c.port) << c.url;
    EXPECT_EQ(u.value.path, c.path) << c.url;
  }
  // A host of 300 letters is made of allowed characters, so only the length limit can refuse it.
  EXPECT_FALSE(parseWsUrl("ws://" + std::string(300, 'a')).ok());
}

TEST(WsUrl, ThisComputerIsLoopbackOnly) {
  for (const char* h : {"localhost", "127.0.0.1", "127.1.2.3", "::1"}) EXPECT_TRUE(isThisComputer(h)) << h;
  for (const char* h : {"192.168.1.20", "127.0.0.1.example.com", "127.evil", "obs-pc", "0.0.0.0"})
    EXPECT_FALSE(isThisComputer(h)) << h;
}

}  // namespace
}  // namespace kvr
