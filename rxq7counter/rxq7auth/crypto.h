// The crypto pieces the device identity and the ranking protocol need, over OpenSSL 3's EVP API:
// SHA-256, hexadecimal and standard Base64 texts, and ECDSA P-256 verification of the counter
// board's raw signatures.
//
//   Bytes cert;  if (!hexDecode(text, cert)) ...;             // either case, even length
//   auto key = P256Key::FromXY(xy64);                         // refuses points off the curve
//   if (!key.ok()) ...;                                       // key.err says why
//   bool good = ecdsaVerifyDigest(key.value, sha256(msg), sig64);  // raw r || s
//
// Keys are immutable and cheap to copy (shared); any task may verify with the same key at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kvr {

using Bytes = std::vector<uint8_t>;
using Digest = std::array<uint8_t, 32>;

inline std::span<const uint8_t> asBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Digest sha256(std::span<const uint8_t> data);
inline Digest sha256(std::string_view data) { return sha256(asBytes(data)); }

// Hexadecimal digits, lower case unless upper is set.
std::string hexEncode(std::span<const uint8_t> data, bool upper = false);
// Decodes hexadecimal digits of either case; false (out untouched) when the text has an odd
// length or a character that is not a hex digit. The empty text decodes to no bytes.
bool hexDecode(std::string_view text, Bytes& out);
// True when text is exactly 2*n hex digits; decodes them into out[0..n).
bool hexDecodeExact(std::string_view text, uint8_t* out, size_t n);

// Standard Base64 (RFC 4648 alphabet with '+' '/', padded with '=').
std::string base64Encode(std::span<const uint8_t> data);
// Strict: padded input only, no white space, no stray bits in the last group.
bool base64Decode(std::string_view text, Bytes& out);

// A public key on the NIST P-256 curve, made from its raw X || Y coordinates.
class P256Key {
 public:
  P256Key() = default;
  // xy: 64 bytes, X then Y, each big-endian. Refused unless the point lies on the curve and is
  // a valid public key (not the point at infinity, in the prime-order group).
  static Result<P256Key> FromXY(std::span<const uint8_t> xy);

  bool valid() const { return pkey_ != nullptr; }
  // The 64 bytes X || Y the key was made from (empty for a default-made key).
  const Bytes& xy() const { return xy_; }

 private:
  friend bool ecdsaVerifyDigest(const P256Key&, std::span<const uint8_t>, std::span<const uint8_t>);
  std::shared_ptr<void> pkey_;  // EVP_PKEY, freed with EVP_PKEY_free
  Bytes xy_;
};

// True when xy (64 bytes) is a valid P-256 public point.
bool validP256Point(std::span<const uint8_t> xy);

// ECDSA P-256 verification of a 32-byte digest against a raw signature r || s (64 bytes, each
// half big-endian). Anything but a clean "verified" from OpenSSL — a wrong size, an invalid key,
// a malformed or mismatching signature, an internal error — is false.
bool ecdsaVerifyDigest(const P256Key& key, std::span<const uint8_t> digest,
                       std::span<const uint8_t> sig);

// The DER form (SEQUENCE of two INTEGERs) of a raw r || s signature; empty when sig is not 64
// bytes. Exposed for tests.
Bytes ecdsaRawToDER(std::span<const uint8_t> sig);

}  // namespace kvr
