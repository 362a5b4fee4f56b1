/*
 * Feeds the reply parser lines built from a generated key pair and certificate, then checks the
 * identity that comes out or that a damaged line is refused. The fixture prepares the certificate
 * in SetUp and reply() wraps it in a line, so a test changes only the part it is about. The last
 * test parses hand-set bytes directly to pin the field offsets.
 */
#include "rxq7auth/identity.h"

#include <gtest/gtest.h>

#include "rxq7auth/testkey.h"

namespace kvr {
namespace {

const char* kSN = "0A1B2C3D4E5F607182";

class IdentityReply : public ::testing::Test {
 protected:
  testkey::KeyPair kp;
  Bytes sn;
  Bytes cert;
  void SetUp() override {
    ASSERT_TRUE(hexDecode(kSN, sn));
    cert = testkey::makeCert(sn, 0x01020304, kp.xy());
  }
  std::string reply(const std::string& certHex, const std::string& flag = "1",
                    const std::string& tail = ",FW-2.1") {
    return std::string("$ID,") + kSN + "," + certHex + "," + flag + tail;
  }
};

TEST_F(IdentityReply, GoodReplyYieldsTheCertificatesIdentity) {
  // The certificate goes in as upper-case hex with blanks and a line end around the reply; wireHex
  // below still has to come out in lower case.
  auto id = identityFromReply("  " + reply(hexEncode(cert, true)) + "\r\n");
  ASSERT_TRUE(id.ok()) << id.err;
  EXPECT_EQ(id.value.SN, kSN);
  EXPECT_EQ(id.value.Serial, 0x01020304u);
  EXPECT_EQ(id.value.FW, "FW-2.1");
  ASSERT_TRUE(id.value.cert);
  EXPECT_EQ(id.value.cert->Ver, 1);
  EXPECT_EQ(id.value.cert->Issued, 0x01020304u);
  EXPECT_EQ(id.value.cert->wireHex(), hexEncode(cert));
  EXPECT_EQ(id.value.cert->MfgSig[0], 96);
  EXPECT_TRUE(id.value.pub.valid());
  EXPECT_EQ(id.value.pub.xy(), kp.xy());
}

TEST_F(IdentityReply, SNComesFromTheCertificateInUpperCase) {
  // Differs from the SN that reply() puts in the line, so the result shows which of the two is
  // used.
  Bytes other{0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4};
  auto c = testkey::makeCert(other, 7, kp.xy());
  auto id = identityFromReply(reply(hexEncode(c)));
  ASSERT_TRUE(id.ok()) << id.err;
  EXPECT_EQ(id.value.SN, "DEADBEEF0001020304");
}

TEST_F(IdentityReply, LongerCertificateKeepsAllBytesButSendsItsFirst160) {
  Bytes longer = cert;
  longer.resize(200, 0xee);
  auto id = identityFromReply(reply(hexEncode(longer), "1", ""));
  ASSERT_TRUE(id.ok()) << id.err;
  EXPECT_EQ(id.value.cert->Raw.size(), 200u);
  EXPECT_EQ(id.value.cert->wireHex(), hexEncode(cert));
  EXPECT_EQ(id.value.FW, "");
}

TEST_F(IdentityReply, FirmwareTextKeepsItsCommas) {
  // parseIDReply alone accepts this line; identityFromReply would refuse it for its flag.
  auto info = parseIDReply(reply("-", "0", ",v1,build 7"));
  ASSERT_TRUE(info.ok()) << info.err;
  EXPECT_EQ(info.value.FW, "v1,build 7");
  EXPECT_FALSE(info.value.Provisioned);
  EXPECT_TRUE(info.value.CertRaw.empty());
}

TEST_F(IdentityReply, EveryFaultFailsTheAttempt) {
  std::string good = hexEncode(cert);
  Bytes offCurve = cert;
  // Byte 95 is the last of PubKey (32 to 95), so this changes Y.
  offCurve[95] ^= 1;
  Bytes badMagic = cert;
  badMagic[3] = '2';
  // "1 " is followed by the firmware field, so trimming cannot mend it; substr(2) plus "zz" keeps
  // 320 digits, so only the characters are wrong; 318 digits are 159 bytes, one too few.
  struct {
    const char* why;
    std::string line;
  } cases[] = {
      {"three fields", std::string("$ID,") + kSN + "," + good},
      {"not an ID reply", std::string("$IDX,") + kSN + "," + good + ",1"},
      {"SN 17 digits", std::string("$ID,0A1B2C3D4E5F60718,") + good + ",1"},
      {"SN 20 digits", std::string("$ID,0A1B2C3D4E5F60718299,") + good + ",1"},
      {"SN not hex", std::string("$ID,0A1B2C3D4E5F60718Z,") + good + ",1"},
      {"not provisioned", reply(good, "0")},
      {"flag with a blank", reply(good, "1 ")},
      {"no certificate", reply("-")},
      {"empty certificate", reply("")},
      {"odd hex", reply(good + "0")},
      {"not hex", reply(good.substr(2) + "zz")},
      {"short certificate", reply(good.substr(0, 318))},
      {"wrong magic", reply(hexEncode(badMagic))},
      {"key off the curve", reply(hexEncode(offCurve))},
      {"empty line", ""},
  };
  for (auto& c : cases) {
    auto id = identityFromReply(c.line);
    EXPECT_FALSE(id.ok()) << c.why;
    EXPECT_FALSE(id.err.empty()) << c.why;
  }
}

TEST(Cert, LayoutFieldsAreBigEndian) {
  Bytes raw(160, 0);
  raw[0] = 'R', raw[1] = 'X', raw[2] = 'Q', raw[3] = '1';
  // Serial is bytes 16 to 19: ff 00 00 01 reads as 0xff000001 only with the high byte first.
  raw[16] = 0xff, raw[19] = 0x01;
  // The first and last of the nine SN bytes, which pins both ends of the field.
  raw[5] = 0xaa, raw[13] = 0xbb;
  auto c = parseCert(raw);
  ASSERT_TRUE(c.ok()) << c.err;
  EXPECT_EQ(c.value.Serial, 0xff000001u);
  EXPECT_EQ(snText(c.value.SN), "AA00000000000000BB");
  EXPECT_FALSE(parseCert(std::span<const uint8_t>(raw.data(), 159)).ok());
}

}  // namespace
}  // namespace kvr
