// The two signed digests with a fixed key and fixed inputs. The expected values were computed
// apart from this code (another ECDSA implementation), so a wrong byte order, a missing tag byte
// or a second hashing shows here; docs/RANKING.md's worked example uses the same values.
#include "rank/digest.h"

#include <gtest/gtest.h>

#include "rxq7auth/snapshot.h"

namespace kvr {
namespace {

// Public key of the fixed test key (private scalar in docs/RANKING.md).
const char* kPubXY =
    "a33d30b3812ac7defbb77dc18d3c769a8a7a9c2f91796c1a0a4658a87c680a12"
    "b599858359f895e3f1aefea4800c862c0df6128e7b2103c76e21d9b16aa1fe34";

P256Key fixedKey() {
  Bytes xy;
  EXPECT_TRUE(hexDecode(kPubXY, xy));
  auto k = P256Key::FromXY(xy);
  EXPECT_TRUE(k.ok()) << k.err;
  return k.value;
}

std::array<uint8_t, 32> challenge0to31() {
  std::array<uint8_t, 32> c{};
  for (int i = 0; i < 32; i++) c[i] = static_cast<uint8_t>(i);
  return c;
}

TEST(LoginDigest, KnownAnswer) {
  Digest d = loginDigest("https://ranking.example", challenge0to31());
  EXPECT_EQ(hexEncode(d), "c454ce692884caf1938a9086aeebd79f75032bdeec28d2ac94f0b332032ea5f4");
  // Every input counts: the origin, the challenge.
  EXPECT_NE(loginDigest("https://ranking.example:443", challenge0to31()), d);
  auto other = challenge0to31();
  other[31] ^= 1;
  EXPECT_NE(loginDigest("https://ranking.example", other), d);
}

TEST(LoginSignature, FixedKeyVerifiesOnlyItsDigest) {
  P256Key key = fixedKey();
  Digest d = loginDigest("https://ranking.example", challenge0to31());
  std::string sig =
      "05a4009d911444b48a9b4079cf83dc9a716a3d7fec6fb94bd99c3b31ac0829b1"
      "268e74c0952e2dc32e4eda22a94da31d96d5ca5b2e7f4c6bb96102a49470d2df";
  EXPECT_TRUE(verifyLoginSig(key, d, sig));
  std::string upper = sig;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(verifyLoginSig(key, d, upper));  // the board writes upper case

  std::string flipped = sig;
  flipped[70] = flipped[70] == '0' ? '1' : '0';
  Digest hashedAgain = sha256(std::span<const uint8_t>(d.data(), d.size()));
  struct {
    const char* what;
    Digest digest;
    std::string sig;
  } bad[] = {
      {"a bit of s changed", d, flipped},
      {"63 bytes", d, sig.substr(0, 126)},
      {"65 bytes", d, sig + "00"},
      {"not hex", d, sig.substr(0, 127) + "g"},
      {"empty", d, ""},
      {"the digest hashed once more", hashedAgain, sig},
  };
  for (const auto& b : bad) EXPECT_FALSE(verifyLoginSig(key, b.digest, b.sig)) << b.what;
  EXPECT_FALSE(verifyLoginSig(P256Key{}, d, sig));  // no key
}

TEST(CounterDigest, KnownAnswerAndFixedSignature) {
  std::string line =
      "$SCNT,2A,100,80,1,2,3,4,5,"
      "7CFCF2B70499375601555AE1D01A26691B77A2DBBCD32605CB86E74E453C07A8"
      "7A889BA8B87B19A082BAA1DFCD316D7884CE8CD1F999923713B9E1F7290BAF30";
  auto s = parseSnapshot(line);
  ASSERT_TRUE(s.ok()) << s.err;
  auto m = snapshotMessage(s.value, "0A1B2C3D4E5F607182", "C0FFEE0011223344");
  ASSERT_TRUE(m.ok()) << m.err;
  EXPECT_EQ(hexEncode(sha256(m.value)),
            "94b4bc0def9346ed8c356d02ebeb6f0dda6f6d577c5ed3c8dfcbfb53ab531530");
  P256Key key = fixedKey();
  EXPECT_TRUE(verifySnapshot(s.value, key, "0A1B2C3D4E5F607182", "C0FFEE0011223344"));
  EXPECT_FALSE(verifySnapshot(s.value, key, "0A1B2C3D4E5F607182", "C0FFEE0011223345"));
}

}  // namespace
}  // namespace kvr
