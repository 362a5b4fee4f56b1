/*
 * Follows a counter snapshot from text to verdict: parseSnapshot turns the line into a Snapshot,
 * snapshotMessage lays its numbers out with the SN and nonce, and verifySnapshot checks the
 * signature over that message. The parse and layout tests need no key, so their signature bytes
 * are made up or absent. The last test makes a fresh key pair, signs a message and sends the
 * result through the parser before verifying it.
 */
#include "rxq7auth/snapshot.h"

#include <gtest/gtest.h>

#include "rxq7auth/testkey.h"

namespace kvr {
namespace {

// One half is lower case and the other upper case, so a parse that succeeds shows that both are
// accepted. The ends differ (00 and ff), which lets a test check the first and last byte.
const char* kSig128 =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"
    "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

// Field 1 is hex in mixed case (1aF is 0x1af, or 431), while the counters are decimal. 4294967295
// and 255 are the largest values that fit a u32 and the u8 status.
TEST(SnapshotParse, FieldsAndLine) {
  auto s = parseSnapshot(std::string(" $SCNT,1aF,0,1,2,3,4,4294967295,255,") + kSig128 + "\r\n");
  ASSERT_TRUE(s.ok()) << s.err;
  EXPECT_EQ(s.value.Values, (std::array<uint32_t, 7>{0x1af, 0, 1, 2, 3, 4, 4294967295u}));
  EXPECT_EQ(s.value.Status, 255);
  EXPECT_EQ(s.value.Sig[0], 0x00);
  EXPECT_EQ(s.value.Sig[63], 0xff);
  EXPECT_EQ(s.value.Line, std::string("$SCNT,1aF,0,1,2,3,4,4294967295,255,") + kSig128);
}

TEST(SnapshotParse, RejectsWithTheRightText) {
  std::string sig = kSig128;
  struct {
    std::string line;
    std::string err;  // "" = a number error
  } cases[] = {
      {"$SCNT,1,2,3,4,5,6,7," + sig, kScntFormatErr},               // nine fields
      {"$SCNT,1,2,3,4,5,6,7,8,9," + sig, kScntFormatErr},           // eleven fields
      {"$SCNX,1,2,3,4,5,6,7,8," + sig, kScntFormatErr},
      {"", kScntFormatErr},
      {"$SCNT,1,2,3,4,5,6,7,8," + sig.substr(0, 126), kScntSigErr},  // 63 bytes
      {"$SCNT,1,2,3,4,5,6,7,8," + sig + "00", kScntSigErr},
      {"$SCNT,1,2,3,4,5,6,7,8," + sig.substr(0, 127) + "g", kScntSigErr},
      {"$SCNT,100000000,2,3,4,5,6,7,8," + sig, ""},  // 33 bits
      {"$SCNT,1,4294967296,3,4,5,6,7,8," + sig, ""},
      {"$SCNT,1,2,3,4,5,6,7,256," + sig, ""},
      {"$SCNT,1,2,-3,4,5,6,7,8," + sig, ""},
      {"$SCNT,1,2,+3,4,5,6,7,8," + sig, ""},
      {"$SCNT,1,2,3,4,5,6,a,8," + sig, ""},
      {"$SCNT,,2,3,4,5,6,7,8," + sig, ""},
      {"$SCNT,0x1,2,3,4,5,6,7,8," + sig, ""},
      {"$SCNT,1,2,3,4,5,6,7,99999999999999999999999," + sig, ""},
  };
  for (auto& c : cases) {
    auto s = parseSnapshot(c.line);
    ASSERT_FALSE(s.ok()) << c.line;
    // The text of a number error names the field and so varies by row; only the word shared by
    // these errors is looked for.
    if (c.err.empty()) {
      EXPECT_NE(s.err.find("数値"), std::string::npos) << c.line << " -> " << s.err;
    } else {
      EXPECT_EQ(s.err, c.err) << c.line;
    }
  }
}

TEST(SnapshotMessage, Layout) {
  Snapshot s;
  s.Values = {0x01020304, 1, 2, 3, 4, 5, 0xffffffff};
  s.Status = 0x07;
  auto m = snapshotMessage(s, "A0A1A2A3A4A5A6A7A8", "BEEF");
  ASSERT_TRUE(m.ok()) << m.err;
  EXPECT_EQ(hexEncode(m.value),
            "5258513753434e54"                          // "RXQ7SCNT"
            "a0a1a2a3a4a5a6a7a8"                        // SN
            "beef000000000000"                          // nonce, zero-filled
            "01020304" "00000001" "00000002" "00000003"  // fields 1-4
            "00000004" "00000005" "ffffffff"            // fields 5-7
            "07");
  EXPECT_EQ(m.value.size(), 54u);
  EXPECT_TRUE(snapshotMessage(s, "A0A1", "").ok());  // a short SN leaves zeros
  EXPECT_FALSE(snapshotMessage(s, "A0A1A2A3A4A5A6A7A8A9", "").ok());
  // 17 digits, one more than the 16 the nonce may have.
  EXPECT_FALSE(snapshotMessage(s, "A0A1A2A3A4A5A6A7A8", "00112233445566778").ok());
  EXPECT_FALSE(snapshotMessage(s, "A0A1A2A3A4A5A6A7A8", "XY").ok());
}

TEST(SnapshotVerify, SignedByTheBoardsKey) {
  testkey::KeyPair kp;
  auto key = P256Key::FromXY(kp.xy()).value;
  const char* sn = "0A1B2C3D4E5F607182";
  const char* nonce = "C0FFEE0011223344";
  Snapshot unsigned_;
  unsigned_.Values = {0x2a, 100, 80, 1, 2, 3, 4};
  unsigned_.Status = 5;
  // Sig and Line are still empty here, which is fine because the message is built from Values and
  // Status only.
  Bytes sig = kp.sign(sha256(snapshotMessage(unsigned_, sn, nonce).value));
  std::string line = "$SCNT,2A,100,80,1,2,3,4,5," + hexEncode(sig, true);

  auto s = parseSnapshot(line);
  ASSERT_TRUE(s.ok()) << s.err;
  EXPECT_TRUE(verifySnapshot(s.value, key, sn, nonce));
  EXPECT_FALSE(verifySnapshot(s.value, key, sn, "C0FFEE0011223345"));  // another nonce
  EXPECT_FALSE(verifySnapshot(s.value, key, "0A1B2C3D4E5F607183", nonce));
  // Parsing still succeeds with 101 in place of 100: the parser checks only the form, and the
  // mismatch shows up in verifySnapshot.
  auto changed = parseSnapshot("$SCNT,2A,101,80,1,2,3,4,5," + hexEncode(sig, true));
  ASSERT_TRUE(changed.ok());
  EXPECT_FALSE(verifySnapshot(changed.value, key, sn, nonce));  // a counter changed
}

}  // namespace
}  // namespace kvr
