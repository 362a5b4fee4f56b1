/*
 * Builds the hash a login signature covers and checks a signature's hex text against it.
 */
#include "rank/digest.h"

#include <array>

#include "rxq7auth/tags.h"

namespace kvr {

Digest loginDigest(std::string_view origin, std::span<const uint8_t> challenge) {
  Bytes m;
  m.reserve(kLoginTag.size() + origin.size() + 1 + challenge.size());
  m.insert(m.end(), kLoginTag.begin(), kLoginTag.end());
  m.insert(m.end(), origin.begin(), origin.end());
  // The zero byte marks where the origin ends, so text moved between origin and challenge changes
  // the digest.
  m.push_back(0);
  m.insert(m.end(), challenge.begin(), challenge.end());
  return sha256(m);
}

bool verifyLoginSig(const P256Key& key, const Digest& digest, std::string_view sigText) {
  std::array<uint8_t, 64> sig{};
  if (!hexDecodeExact(sigText, sig.data(), sig.size())) return false;
  return ecdsaVerifyDigest(key, digest, sig);
}

}  // namespace kvr
