/*
 * Converts between bytes and hex or Base64 text, hashes with SHA-256 and verifies ECDSA signatures
 * on P-256 through OpenSSL. A verification starts with P256Key::FromXY, which turns 64 raw
 * coordinate bytes into a checked key; ecdsaVerifyDigest then takes that key, a 32-byte digest and
 * a raw signature, which ecdsaRawToDER rewrites into the form OpenSSL reads. The decoders that
 * fill a Bytes& assign it only after the whole text has passed.
 */
#include "rxq7auth/crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace kvr {

namespace {

// Returns -1 for a non-digit because 0 is a real value; callers test for a negative result.
int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The position of a character is its 6-bit value, so the order must agree with the ranges in
// b64Val.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64Val(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct pkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using pkeyCtx = std::unique_ptr<EVP_PKEY_CTX, pkeyCtxFree>;

}  // namespace

Digest sha256(std::span<const uint8_t> data) {
  Digest d{};
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), d.data(), &n, EVP_sha256(), nullptr) != 1 ||
      n != d.size()) {
    d.fill(0);  // cannot happen with the default provider; never hand out a partial digest
  }
  return d;
}

std::string hexEncode(std::span<const uint8_t> data, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  s.reserve(data.size() * 2);
  for (uint8_t b : data) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

bool hexDecode(std::string_view text, Bytes& out) {
  if (text.size() % 2 != 0) return false;
  // Decoding goes into a local buffer because hexDecodeExact writes as it reads and may stop
  // halfway.
  Bytes b(text.size() / 2);
  if (!hexDecodeExact(text, b.data(), b.size())) return false;
  out = std::move(b);
  return true;
}

bool hexDecodeExact(std::string_view text, uint8_t* out, size_t n) {
  if (text.size() != 2 * n) return false;
  for (size_t i = 0; i < n; i++) {
    int hi = hexVal(text[2 * i]), lo = hexVal(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string base64Encode(std::span<const uint8_t> data) {
  std::string s;
  s.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indexes from the top: "foo" is 0x666f6f,
    // giving 25, 38, 61 and 47, or "Zm9v".
    uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    s += kB64[v >> 18];
    s += kB64[(v >> 12) & 63];
    s += kB64[(v >> 6) & 63];
    s += kB64[v & 63];
  }
  size_t rest = data.size() - i;
  // A single left byte is filled up to 12 bits with zeros: "f" gives 25 and 32, so "Zg==".
  if (rest == 1) {
    uint32_t v = uint32_t(data[i]) << 16;
    s += kB64[v >> 18];
    s += kB64[(v >> 12) & 63];
    s += "==";
  } else if (rest == 2) {
    uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
    s += kB64[v >> 18];
    s += kB64[(v >> 12) & 63];
    s += kB64[(v >> 6) & 63];
    s += '=';
  }
  return s;
}

bool base64Decode(std::string_view text, Bytes& out) {
  if (text.size() % 4 != 0) return false;
  Bytes b;
  b.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; k++) {
      char c = text[i + k];
      // Padding counts only as the third or fourth character of the final group; elsewhere '='
      // falls through to b64Val, which refuses it.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        pad++;
        continue;
      }
      if (pad > 0) return false;  // a digit after padding
      v[k] = b64Val(c);
      if (v[k] < 0) return false;
    }
    uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
    // The bits that padding drops must be zero, so that each byte string has one accepted text:
    // "Zg==" gives w = 0x660000 and passes, "Zh==" gives 0x661000 and fails.
    if ((pad == 1 && (w & 0xff) != 0) || (pad == 2 && (w & 0xffff) != 0)) return false;
    b.push_back(static_cast<uint8_t>(w >> 16));
    if (pad < 2) b.push_back(static_cast<uint8_t>(w >> 8));
    if (pad < 1) b.push_back(static_cast<uint8_t>(w));
  }
  out = std::move(b);
  return true;
}

Result<P256Key> P256Key::FromXY(std::span<const uint8_t> xy) {
  if (xy.size() != 64) return Result<P256Key>::fail("public key must be 64 bytes");
  unsigned char pt[65];
  pt[0] = 0x04;  // uncompressed point
  std::copy(xy.begin(), xy.end(), pt + 1);

  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (bld == nullptr) return Result<P256Key>::fail("out of memory");
  OSSL_PARAM* params = nullptr;
  // The builder keeps only pointers to what is pushed, so pt must live until
  // OSSL_PARAM_BLD_to_param has made its own copy.
  if (OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) == 1 &&
      OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pt, sizeof pt) == 1) {
    params = OSSL_PARAM_BLD_to_param(bld);
  }
  OSSL_PARAM_BLD_free(bld);
  if (params == nullptr) return Result<P256Key>::fail("out of memory");

  EVP_PKEY* pkey = nullptr;
  pkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  bool made = ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
              EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_PUBLIC_KEY, params) == 1 &&
              pkey != nullptr;
  OSSL_PARAM_free(params);
  if (!made) {
    // EVP_PKEY_free accepts null, so this covers a failure before or after the key was made.
    EVP_PKEY_free(pkey);
    return Result<P256Key>::fail("public key is not a P-256 point");
  }
  // From here the key has an owner, so the returns below release it; the deleter casts back
  // because a void pointer carries no type to free.
  std::shared_ptr<void> owned(pkey, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });

  // The import already decodes the point onto the curve; check it as a public key explicitly
  // (on the curve, not infinity, of the group's order) rather than rely on the import's details.
  pkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) {
    return Result<P256Key>::fail("public key is not a P-256 point");
  }
  Result<P256Key> r;
  r.value.pkey_ = std::move(owned);
  r.value.xy_.assign(xy.begin(), xy.end());
  return r;
}

bool validP256Point(std::span<const uint8_t> xy) { return P256Key::FromXY(xy).ok(); }

Bytes ecdsaRawToDER(std::span<const uint8_t> sig) {
  if (sig.size() != 64) return {};
  ECDSA_SIG* s = ECDSA_SIG_new();
  if (s == nullptr) return {};
  BIGNUM* r = BN_bin2bn(sig.data(), 32, nullptr);
  BIGNUM* ss = BN_bin2bn(sig.data() + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes over both numbers only when it succeeds; on failure they are freed here,
  // and after success ECDSA_SIG_free(s) frees them.
  if (r == nullptr || ss == nullptr || ECDSA_SIG_set0(s, r, ss) != 1) {
    BN_free(r);
    BN_free(ss);
    ECDSA_SIG_free(s);
    return {};
  }
  Bytes der;
  // The first call only measures: leading zeros are dropped and a sign byte may be added, so the
  // DER length varies. The second call writes and moves p forward, which is why der.data() goes in
  // through a copy.
  int n = i2d_ECDSA_SIG(s, nullptr);
  if (n > 0) {
    der.resize(static_cast<size_t>(n));
    unsigned char* p = der.data();
    if (i2d_ECDSA_SIG(s, &p) != n) der.clear();
  }
  ECDSA_SIG_free(s);
  return der;
}

bool ecdsaVerifyDigest(const P256Key& key, std::span<const uint8_t> digest,
                       std::span<const uint8_t> sig) {
  if (!key.valid() || digest.size() != 32 || sig.size() != 64) return false;
  Bytes der = ecdsaRawToDER(sig);
  if (der.empty()) return false;
  pkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, static_cast<EVP_PKEY*>(key.pkey_.get()), nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return false;
  // 1 is success; 0 is a mismatch and a negative value an error — both are failures.
  return EVP_PKEY_verify(ctx.get(), der.data(), der.size(), digest.data(), digest.size()) == 1;
}

}  // namespace kvr
