// The emulator behaves as a counter board: its lines, its identity and its signatures are what
// the core's parsers and verifiers accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "link/serial_port.h"
#include "link_emu.h"
#include "support/core.h"
#include "rxq7auth/crypto.h"
#include "rxq7auth/identity.h"
#include "rxq7auth/snapshot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempDir {
  fs::path dir;
  TempDir() {
    char tmpl[] = "/tmp/kvr-emu-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
};

// Reads lines from a port until one satisfies want (or the generous deadline passes).
struct LineReader {
  std::shared_ptr<kvr::Port> port;
  std::string acc;
  std::string next(const std::function<bool(const std::string&)>& want) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    char buf[512];
    while (std::chrono::steady_clock::now() < deadline) {
      size_t nl;
      while ((nl = acc.find_first_of("\r\n")) != std::string::npos) {
        std::string l = acc.substr(0, nl);
        acc.erase(0, nl + 1);
        if (!l.empty() && want(l)) return l;
      }
      auto r = port->Read(buf, sizeof buf);
      if (!r.ok()) return "";
      acc.append(buf, r.value);
    }
    return "";
  }
  std::string prefixed(const std::string& p) {
    return next([&](const std::string& l) { return l.rfind(p, 0) == 0; });
  }
};

TEST(Emulator, IdentityAndSignaturesVerify) {
  TempDir t;
  std::string link = (t.dir / "rxq7").string();
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--idle", "--serial", "4242"}));
  auto opened = kvr::OpenPort(link, kvr::kLineSpeed);
  ASSERT_TRUE(opened.ok()) << opened.err;
  LineReader rd{opened.value, ""};

  ASSERT_TRUE(rd.port->Write("#ID\r\n").ok());
  std::string idLine = rd.prefixed("$ID,");
  auto id = kvr::identityFromReply(idLine);
  ASSERT_TRUE(id.ok()) << id.err << " in " << idLine;
  EXPECT_EQ(id.value.Serial, 4242u);
  EXPECT_EQ(id.value.SN.size(), 18u);

  // Login: the board signs the 32-byte digest it is given.
  kvr::Digest d = kvr::sha256(std::string_view("challenge"));
  ASSERT_TRUE(rd.port->Write("#AUTH," + kvr::hexEncode(d, true) + "\r\n").ok());
  std::string auth = rd.prefixed("$AUTH,");
  kvr::Bytes sig;
  ASSERT_TRUE(kvr::hexDecode(auth.substr(6), sig)) << auth;
  EXPECT_TRUE(kvr::ecdsaVerifyDigest(id.value.pub, d, sig));
  d[0] ^= 1;
  EXPECT_FALSE(kvr::ecdsaVerifyDigest(id.value.pub, d, sig));

  // Snapshot over the last counter report.
  emu.control("send $CNT,7,120,80,1,2,0,0,1,0,0");
  ASSERT_NE(rd.prefixed("$CNT,7,"), "");
  ASSERT_TRUE(rd.port->Write("#SIGN,0011AABB\r\n").ok());
  std::string scnt = rd.prefixed("$SCNT,");
  auto snap = kvr::parseSnapshot(scnt);
  ASSERT_TRUE(snap.ok()) << snap.err << " in " << scnt;
  EXPECT_TRUE(kvr::verifySnapshot(snap.value, id.value.pub, id.value.SN, "0011AABB"));
  EXPECT_FALSE(kvr::verifySnapshot(snap.value, id.value.pub, id.value.SN, "0011AABC"));
  EXPECT_EQ(snap.value.Values[1], 120u);
  EXPECT_EQ(snap.value.Values[2], 80u);
}

TEST(Emulator, CommandsAndFaultModes) {
  TempDir t;
  std::string link = (t.dir / "rxq7").string();
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--idle", "--no-cert", "--reply", "AUTH=err"}));
  auto opened = kvr::OpenPort(link, kvr::kLineSpeed);
  ASSERT_TRUE(opened.ok()) << opened.err;
  LineReader rd{opened.value, ""};

  ASSERT_TRUE(rd.port->Write("V").ok());
  EXPECT_EQ(rd.prefixed("$VER,").rfind("$VER,", 0), 0u);
  ASSERT_TRUE(rd.port->Write("R").ok());
  EXPECT_EQ(rd.prefixed("$CLR"), "$CLR");
  ASSERT_TRUE(rd.port->Write("#ID\r\n").ok());
  std::string idLine = rd.prefixed("$ID,");
  EXPECT_FALSE(kvr::identityFromReply(idLine).ok()) << idLine;  // unprovisioned, no certificate
  ASSERT_TRUE(rd.port->Write("#AUTH,00\r\n").ok());
  EXPECT_EQ(rd.prefixed("$ERR,"), "$ERR,AUTH");

  emu.control("reply V silent");
  ASSERT_TRUE(emu.sync());
  ASSERT_TRUE(rd.port->Write("V").ok());
  ASSERT_TRUE(rd.port->Write("S").ok());
  // The silent V leaves the S's report as the next line.
  std::string next = rd.next([](const std::string&) { return true; });
  EXPECT_EQ(next.rfind("$CNT,", 0), 0u) << next;
}

TEST(Emulator, StallHoldsTheComputersWritesBackWhileReportsFlow) {
  TempDir t;
  std::string link = (t.dir / "rxq7").string();
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--idle"}));
  auto opened = kvr::OpenPort(link, kvr::kLineSpeed);
  ASSERT_TRUE(opened.ok()) << opened.err;
  LineReader rd{opened.value, ""};

  ASSERT_TRUE(emu.stall(true));
  auto w = rd.port->Write("S", 300ms);
  EXPECT_EQ(w.err, kvr::kWriteTimeout);
  EXPECT_EQ(w.value, 0u);
  emu.control("send $CNT,3,30,20,0,0,0,0,1,0,0");
  EXPECT_EQ(rd.prefixed("$CNT,3,"), "$CNT,3,30,20,0,0,0,0,1,0,0");

  ASSERT_TRUE(emu.stall(false));
  ASSERT_TRUE(rd.port->Write("V").ok());
  // The timed-out "S" never reached the board: the next line is the answer to "V", not a report.
  std::string next = rd.next([](const std::string&) { return true; });
  EXPECT_EQ(next.rfind("$VER,", 0), 0u) << next;
}

// The two untrustworthy boards: a signature in the right form over other bytes, and replies of
// the wrong form. The client's parsers and verifiers must turn both down.
TEST(Emulator, BadSignatureAndMalformedReplies) {
  TempDir t;
  std::string link = (t.dir / "rxq7").string();
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--idle", "--reply", "SIGN=badsig"}));
  auto opened = kvr::OpenPort(link, kvr::kLineSpeed);
  ASSERT_TRUE(opened.ok()) << opened.err;
  LineReader rd{opened.value, ""};
  ASSERT_TRUE(rd.port->Write("#ID\r\n").ok());
  auto id = kvr::identityFromReply(rd.prefixed("$ID,"));
  ASSERT_TRUE(id.ok()) << id.err;
  kvr::Digest d = kvr::sha256(std::string_view("login"));
  auto sign = [&] {
    EXPECT_TRUE(rd.port->Write("#SIGN,0011AABB\r\n").ok());
    return rd.prefixed("$SCNT,");
  };
  auto auth = [&] {
    EXPECT_TRUE(rd.port->Write("#AUTH," + kvr::hexEncode(d, true) + "\r\n").ok());
    return rd.prefixed("$AUTH,").substr(6);
  };
  auto authVerifies = [&](const std::string& sigText) {
    kvr::Bytes sig;
    return kvr::hexDecode(sigText, sig) && kvr::ecdsaVerifyDigest(id.value.pub, d, sig);
  };

  auto bad = kvr::parseSnapshot(sign());
  ASSERT_TRUE(bad.ok()) << bad.err;  // well-formed ...
  EXPECT_FALSE(kvr::verifySnapshot(bad.value, id.value.pub, id.value.SN, "0011AABB"));  // ... false

  emu.control("reply SIGN malformed");
  emu.control("reply AUTH badsig");
  ASSERT_TRUE(emu.sync());
  auto malformed = kvr::parseSnapshot(sign());
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.err, kvr::kScntFormatErr);  // nine fields
  std::string badAuth = auth();
  EXPECT_EQ(badAuth.size(), 128u);
  EXPECT_FALSE(authVerifies(badAuth));

  emu.control("reply AUTH malformed");
  emu.control("reply SIGN ok");
  ASSERT_TRUE(emu.sync());
  EXPECT_EQ(auth().size(), 126u);  // 63 bytes
  auto good = kvr::parseSnapshot(sign());
  ASSERT_TRUE(good.ok()) << good.err;
  EXPECT_TRUE(kvr::verifySnapshot(good.value, id.value.pub, id.value.SN, "0011AABB"));

  emu.control("reply AUTH ok");
  ASSERT_TRUE(emu.sync());
  EXPECT_TRUE(authVerifies(auth()));
}

// Reports asked for with "S" while the board sends lines of its own: every line leaves in the
// order it was made, so the computer never sees an older count after a newer one (an older line
// could bring back a bonus signal that has just gone off), and the last answer is the last line.
TEST(Emulator, ReportAnswersNeverOvertakeNewerLines) {
  TempDir t;
  std::string link = (t.dir / "rxq7").string();
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--idle"}));
  auto opened = kvr::OpenPort(link, kvr::kLineSpeed);
  ASSERT_TRUE(opened.ok()) << opened.err;
  auto port = opened.value;

  constexpr int kLines = 4000;
  std::atomic<int> highest{0}, last{0}, behind{0};
  std::thread reader([&] {
    LineReader rd{port, ""};
    for (;;) {
      std::string l = rd.prefixed("$CNT,");
      if (l.empty()) return;  // closed
      const int seq = std::stoi(l.substr(5));
      if (seq < highest) behind++;
      highest = std::max<int>(highest, seq);
      last = seq;
    }
  });
  std::atomic<bool> asking{true};
  std::thread asker([&] {
    while (asking) (void)port->Write("SSSSSSSS", 1s);
  });
  // The board's own lines, its BIG signal going on and off with them.
  for (int k = 1; k <= kLines; k++) {
    emu.control("send $CNT," + std::to_string(k) + "," + std::to_string(3 * k) + ",0,0," +
                std::to_string(k / 2) + ",0," + std::to_string(k % 2) + ",1,0,0");
  }
  ASSERT_TRUE(emu.sync());
  asking = false;
  asker.join();
  // Asked again once all is quiet, the board answers with the last line it sent.
  EXPECT_TRUE(kvrtest::waitUntil([&] {
    if (last == kLines) return true;
    (void)port->Write("S");
    return false;
  }, 10s)) << "answered " << last;
  port->Close();
  reader.join();
  EXPECT_EQ(behind, 0) << "lines that came after a newer one";
}

TEST(Emulator, ScriptedLinesAndAKeptKey) {
  TempDir t;
  std::string link = (t.dir / "rxq7").string();
  std::ofstream(t.dir / "script.txt") << "# a short stretch\n"
                                         "1000 $CNT,0,10,0,0,0,0,0,1,0,0\n"
                                         "1000 !start\n"
                                         "1050 $CNT,1,11,0,0,0,0,0,1,0,0\n";
  std::string key = (t.dir / "key.pem").string();
  std::string sn1;
  for (int run = 0; run < 2; run++) {
    linktest::Emu emu;
    ASSERT_TRUE(emu.start(link, {"--script", (t.dir / "script.txt").string(), "--key", key}));
    auto opened = kvr::OpenPort(link, kvr::kLineSpeed);
    ASSERT_TRUE(opened.ok()) << opened.err;
    LineReader rd{opened.value, ""};
    if (run == 0) {
      // The lines that were written before the port was opened may be in the line's buffer.
      EXPECT_EQ(rd.prefixed("$CNT,1,"), "$CNT,1,11,0,0,0,0,0,1,0,0");
    }
    ASSERT_TRUE(rd.port->Write("#ID\r\n").ok());
    auto id = kvr::identityFromReply(rd.prefixed("$ID,"));
    ASSERT_TRUE(id.ok()) << id.err;
    if (run == 0) sn1 = id.value.SN;
    else EXPECT_EQ(id.value.SN, sn1);  // the same key file: the same board
  }
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::group_all, fs::perms::none);
}

}  // namespace
