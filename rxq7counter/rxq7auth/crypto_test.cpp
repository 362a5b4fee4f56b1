/*
 * Tests the text codecs, the hash and the P-256 code against known vectors, round trips and
 * deliberately damaged input. The P-256 tests share a fixture that holds a key pair and a digest;
 * those that verify sign with testkey, import the public half through P256Key::FromXY and expect
 * ecdsaVerifyDigest to accept only the untouched combination.
 */
#include "rxq7auth/crypto.h"

#include <gtest/gtest.h>

#include "rxq7auth/testkey.h"

namespace kvr {
namespace {

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(hexEncode(sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexEncode(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Hex, RoundTripAndCase) {
  Bytes b{0x00, 0x7f, 0xab, 0xff};
  EXPECT_EQ(hexEncode(b), "007fabff");
  EXPECT_EQ(hexEncode(b, true), "007FABFF");
  Bytes back;
  ASSERT_TRUE(hexDecode("007FabfF", back));
  EXPECT_EQ(back, b);
  ASSERT_TRUE(hexDecode("", back));
  EXPECT_TRUE(back.empty());
}

TEST(Hex, RefusesBadTextAndLeavesOutput) {
  // The cases "0", "abc", " 00" and "00 " have an odd length; "0g", "-1", "0x00" and the two 0xff
  // bytes have an even one and must fail on a character.
  for (const char* bad : {"0", "abc", "0g", " 00", "00 ", "-1", "0x00", "\xff\xff"}) {
    Bytes out{1, 2};
    EXPECT_FALSE(hexDecode(bad, out)) << bad;
    EXPECT_EQ(out, (Bytes{1, 2})) << bad;
  }
  uint8_t two[2];
  EXPECT_FALSE(hexDecodeExact("abc", two, 2));
  EXPECT_FALSE(hexDecodeExact("abcdef", two, 2));
  EXPECT_TRUE(hexDecodeExact("abcd", two, 2));
}

TEST(Base64, Rfc4648Vectors) {
  struct {
    const char* plain;
    const char* b64;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
               {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (auto& c : cases) {
    EXPECT_EQ(base64Encode(asBytes(c.plain)), c.b64);
    Bytes back;
    ASSERT_TRUE(base64Decode(c.b64, back)) << c.b64;
    EXPECT_EQ(std::string(back.begin(), back.end()), c.plain);
  }
  // 256 = 85 * 3 + 1, so this text also ends in a one-byte group.
  Bytes all(256);
  for (int i = 0; i < 256; i++) all[i] = static_cast<uint8_t>(i);
  Bytes back;
  ASSERT_TRUE(base64Decode(base64Encode(all), back));
  EXPECT_EQ(back, all);
  EXPECT_NE(base64Encode(all).find_first_of("+/"), std::string::npos);  // standard alphabet
}

TEST(Base64, RefusesMalformed) {
  // Wrong length, padding too early or in a group that is not the last, the URL-safe characters
  // '-' and '_', and leftover bits under the padding ("Zh==", "Zm9=") are each refused.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm-v", "Zm_v", "Zg==Zg==", "Zh==",
                          "Zm9=", "=Zm9"}) {
    Bytes out;
    EXPECT_FALSE(base64Decode(bad, out)) << bad;
  }
}

class P256 : public ::testing::Test {
 protected:
  testkey::KeyPair kp;
  Digest digest = sha256("counter snapshot");
};

TEST_F(P256, GoodSignatureVerifies) {
  auto key = P256Key::FromXY(kp.xy());
  ASSERT_TRUE(key.ok()) << key.err;
  EXPECT_EQ(key.value.xy(), kp.xy());
  EXPECT_TRUE(ecdsaVerifyDigest(key.value, digest, kp.sign(digest)));
}

TEST_F(P256, AnyFlippedBitFails) {
  auto key = P256Key::FromXY(kp.xy()).value;
  Bytes sig = kp.sign(digest);
  // Bits 0 to 255 lie in r and 256 to 511 in s; 255 and 256 fall in bytes 31 and 32, on either
  // side of the border.
  for (size_t bit : {0u, 7u, 255u, 256u, 300u, 511u}) {
    Bytes s = sig;
    s[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(ecdsaVerifyDigest(key, digest, s)) << "signature bit " << bit;
  }
  Digest d = digest;
  d[31] ^= 1;
  EXPECT_FALSE(ecdsaVerifyDigest(key, d, sig));
}

TEST_F(P256, WrongKeyAndBadShapesFail) {
  testkey::KeyPair other;
  auto otherKey = P256Key::FromXY(other.xy()).value;
  Bytes sig = kp.sign(digest);
  EXPECT_FALSE(ecdsaVerifyDigest(otherKey, digest, sig));
  auto key = P256Key::FromXY(kp.xy()).value;
  EXPECT_FALSE(ecdsaVerifyDigest(key, digest, Bytes(sig.begin(), sig.end() - 1)));
  EXPECT_FALSE(ecdsaVerifyDigest(key, std::span<const uint8_t>(digest.data(), 31), sig));
  // This signature and the next have the right size, so the refusal has to come from OpenSSL's own
  // range check of r and s.
  EXPECT_FALSE(ecdsaVerifyDigest(key, digest, Bytes(64, 0)));     // r = s = 0
  EXPECT_FALSE(ecdsaVerifyDigest(key, digest, Bytes(64, 0xff)));  // r, s beyond the order
  EXPECT_FALSE(ecdsaVerifyDigest(P256Key(), digest, sig));
}

TEST_F(P256, OffCurveAndDegeneratePointsAreRefused) {
  Bytes xy = kp.xy();
  xy[63] ^= 1;  // Y no longer matches X
  EXPECT_FALSE(P256Key::FromXY(xy).ok());
  EXPECT_FALSE(validP256Point(xy));
  EXPECT_FALSE(validP256Point(Bytes(64, 0)));
  EXPECT_FALSE(validP256Point(Bytes(64, 0xff)));  // coordinates beyond the field prime
  EXPECT_FALSE(validP256Point(Bytes(63, 1)));
  EXPECT_TRUE(validP256Point(kp.xy()));
}

TEST(EcdsaDer, MinimalIntegers) {
  // r = 1, s = 0x80: r is one byte; s needs a leading zero to stay positive.
  Bytes sig(64, 0);
  sig[31] = 1;
  sig[63] = 0x80;
  // 30 07 opens a sequence of 7 bytes: 02 01 01 is r and 02 02 00 80 is s.
  EXPECT_EQ(hexEncode(ecdsaRawToDER(sig)), "3007020101020200" "80");
  EXPECT_TRUE(ecdsaRawToDER(Bytes(10, 1)).empty());
}

}  // namespace
}  // namespace kvr
