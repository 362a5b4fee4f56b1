// Test support: a fresh P-256 key pair made with OpenSSL, signing digests into raw r || s, and a
// well-formed "RXQ1" certificate and "$ID," reply around it. Used by the unit tests only.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "rxq7auth/crypto.h"

namespace kvr::testkey {

class KeyPair {
 public:
  KeyPair() : key_(EVP_EC_gen("P-256"), EVP_PKEY_free) {
    if (!key_) throw std::runtime_error("EVP_EC_gen failed");
  }

  // X || Y, 64 bytes.
  Bytes xy() const {
    unsigned char pt[65];
    size_t n = 0;
    if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, pt, sizeof pt, &n) !=
            1 ||
        n != 65 || pt[0] != 0x04) {
      throw std::runtime_error("public key export failed");
    }
    return Bytes(pt + 1, pt + 65);
  }

  // Raw r || s over a 32-byte digest.
  Bytes sign(const Digest& d) const {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr), EVP_PKEY_CTX_free);
    unsigned char der[80];
    size_t derLen = sizeof der;
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_sign(ctx.get(), der, &derLen, d.data(), d.size()) != 1) {
      throw std::runtime_error("sign failed");
    }
    const unsigned char* p = der;
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen));
    if (sig == nullptr) throw std::runtime_error("DER decode failed");
    Bytes raw(64);
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + 32, 32);
    ECDSA_SIG_free(sig);
    return raw;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// A 160-byte certificate: "RXQ1", version 1, the SN, the serial, issue time 0x01020304, the key.
inline Bytes makeCert(const Bytes& sn9, uint32_t serial, const Bytes& xy) {
  Bytes c(160, 0);
  c[0] = 'R', c[1] = 'X', c[2] = 'Q', c[3] = '1', c[4] = 1;
  std::copy(sn9.begin(), sn9.end(), c.begin() + 5);
  for (int k = 0; k < 4; k++) c[16 + k] = static_cast<uint8_t>(serial >> (24 - 8 * k));
  c[20] = 1, c[21] = 2, c[22] = 3, c[23] = 4;
  std::copy(xy.begin(), xy.end(), c.begin() + 32);
  for (int k = 96; k < 160; k++) c[k] = static_cast<uint8_t>(k);
  return c;
}

}  // namespace kvr::testkey
