// The emulated board's identity: a P-256 test key (generated at start or kept in a PEM file), the
// SN, and the 160-byte "RXQ1" certificate that carries the public key; signing of 32-byte digests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace emu {

class Identity {
 public:
  ~Identity();
  // keyFile empty: a fresh key in memory. Otherwise the key in that PEM file, or, when the file
  // does not exist, a fresh key written there (owner-only).
  static kvr::Result<std::unique_ptr<Identity>> Make(const std::string& keyFile,
                                                     const std::string& snHex, uint32_t serial);

  const std::string& snHex() const { return snHex_; }           // 18 upper-case hex digits
  const std::string& sn() const { return sn_; }                 // 9 bytes
  const std::string& cert() const { return cert_; }             // 160 bytes
  const std::string& pub() const { return pub_; }               // X || Y, 64 bytes
  // ECDSA P-256 over a 32-byte digest: r || s, 64 bytes; empty on failure.
  std::string sign(const std::string& digest) const;

 private:
  Identity() = default;
  void* key_ = nullptr;  // EVP_PKEY
  std::string snHex_, sn_, cert_, pub_;
};

std::string hexUpper(const std::string& bytes);
std::string hexLower(const std::string& bytes);
// Decodes hex digits (either case); false when the text is not hex.
bool unhex(const std::string& hex, std::string& out);
std::string sha256(const std::string& data);

}  // namespace emu
