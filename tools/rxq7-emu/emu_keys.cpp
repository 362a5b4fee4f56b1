/*
 * Holds the emulated board's P-256 key and what is derived from it, together with the hex and
 * SHA-256 helpers. Make() loads or creates the key, takes the public point from it, settles the
 * serial number and builds a 160-byte certificate that it signs with sign(). Because of that last
 * step, key_, pub_ and sn_ must be set in this order before the certificate is assembled.
 */
#include "emu_keys.h"

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace emu {

namespace {

EVP_PKEY* pkey(void* p) { return static_cast<EVP_PKEY*>(p); }

void putBE32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) s[at + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xff);
}

}  // namespace

std::string hexUpper(const std::string& b) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  // unsigned char matters: a negative char would index before the digit table.
  for (unsigned char c : b) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string hexLower(const std::string& b) {
  std::string s = hexUpper(b);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Odd lengths fail with out untouched, but a bad digit leaves the bytes decoded so far in out. An
// empty string succeeds with no bytes. "4f" gives 4 * 16 + 15 = 79.
bool unhex(const std::string& hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  auto val = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t k = 0; k < hex.size(); k += 2) {
    int a = val(hex[k]), b = val(hex[k + 1]);
    if (a < 0 || b < 0) return false;
    out += static_cast<char>(a * 16 + b);
  }
  return true;
}

std::string sha256(const std::string& data) {
  unsigned char md[32];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(md), n);
}

Identity::~Identity() { EVP_PKEY_free(pkey(key_)); }

kvr::Result<std::unique_ptr<Identity>> Identity::Make(const std::string& keyFile,
                                                      const std::string& snHex, uint32_t serial) {
  using R = kvr::Result<std::unique_ptr<Identity>>;
  std::unique_ptr<Identity> id(new Identity());
  EVP_PKEY* k = nullptr;
  if (!keyFile.empty()) {
    if (FILE* f = std::fopen(keyFile.c_str(), "r")) {
      k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
      std::fclose(f);
      // Failing here keeps an existing file that holds no readable key from being overwritten with
      // a new one.
      if (!k) return R::fail(keyFile + ": not a PEM private key");
    }
  }
  if (!k) {
    k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!k) return R::fail("key generation failed");
    if (!keyFile.empty()) {
      // Creates the key file readable and writable by its owner only (0666 less 077 is 0600). The
      // mask is process-wide, so it is put back at once.
      mode_t old = umask(077);
      FILE* f = std::fopen(keyFile.c_str(), "w");
      umask(old);
      if (!f) {
        EVP_PKEY_free(k);
        return R::fail(keyFile + ": cannot write the key");
      }
      PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr);
      std::fclose(f);
    }
  }
  // From here the Identity owns the key and its destructor frees it on the failures below.
  id->key_ = k;

  unsigned char pt[65];
  size_t n = 0;
  if (!EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_PUB_KEY, pt, sizeof pt, &n) || n != 65 ||
      pt[0] != 4) {
    return R::fail("not an uncompressed P-256 public key");
  }
  id->pub_.assign(reinterpret_cast<char*>(pt + 1), 64);

  if (snHex.empty()) {
    id->sn_ = sha256(id->pub_).substr(0, 9);  // stable for a kept key
  } else if (snHex.size() != 18 || !unhex(snHex, id->sn_)) {
    return R::fail("--sn takes 18 hexadecimal digits");
  }
  id->snHex_ = hexUpper(id->sn_);

  // Layout: tag at 0, the byte 1 at 4, serial number at 5-13, serial at 16, time at 20, public key
  // at 32-95, signature at 96-159. The bytes in between stay zero.
  std::string c(160, '\0');
  c.replace(0, 4, "RXQ1");
  c[4] = 1;
  c.replace(5, 9, id->sn_);
  putBE32(c, 16, serial);
  putBE32(c, 20, static_cast<uint32_t>(std::time(nullptr)));
  c.replace(32, 64, id->pub_);
  // There is no maker key here: the board signs its own certificate body.
  std::string sig = id->sign(sha256(c.substr(0, 96)));
  if (sig.size() != 64) return R::fail("signing failed");
  c.replace(96, 64, sig);
  id->cert_ = c;
  return R{std::move(id), ""};
}

// Signs the digest as given, without hashing it again. The result comes as DER, where r and s vary
// in length, so both are padded to 32 bytes and joined; a 31-byte r gains one leading zero. Any
// failure returns an empty string.
std::string Identity::sign(const std::string& digest) const {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey(key_), nullptr);
  if (!ctx) return "";
  std::string out;
  unsigned char der[128];
  size_t derLen = sizeof der;
  if (EVP_PKEY_sign_init(ctx) == 1 &&
      EVP_PKEY_sign(ctx, der, &derLen, reinterpret_cast<const unsigned char*>(digest.data()),
                    digest.size()) == 1) {
    const unsigned char* p = der;
    ECDSA_SIG* s = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen));
    if (s) {
      unsigned char rs[64];
      if (BN_bn2binpad(ECDSA_SIG_get0_r(s), rs, 32) == 32 &&
          BN_bn2binpad(ECDSA_SIG_get0_s(s), rs + 32, 32) == 32) {
        out.assign(reinterpret_cast<char*>(rs), 64);
      }
      ECDSA_SIG_free(s);
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return out;
}

}  // namespace emu
