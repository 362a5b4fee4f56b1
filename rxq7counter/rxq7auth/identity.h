// The counter board's identity: its answer to "#ID" and the "RXQ1" certificate inside it.
//
// The identity task of a link does, after devRequest(i, "#ID", "$ID,", 3 s) succeeded:
//
//   auto id = identityFromReply(reply);        // parse + every check the link needs
//   if (!id.ok()) { /* attempt failed (id.err says why); keep the old identity */ }
//   conn.SN = id.value.SN;                     // 18 upper-case hex digits, from the certificate
//   conn.Serial = id.value.Serial;
//   conn.cert = id.value.cert;                 // shared_ptr<const Cert>
//   conn.pub = id.value.pub;                   // P256Key, valid
//
// The finer pieces (parseIDReply, parseCert, snText) are there for tests and for the ranking
// client, which sends the certificate as Cert::wireHex() and the SN as snText.
//
// Reply form: "$ID," SN (18 hex digits) "," certificate (hex, or "-" or empty when there is none)
// "," provisioning flag ("1" when set up at the factory) ["," firmware text]. White space around
// the line is ignored.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "rxq7auth/crypto.h"

namespace kvr {

using SNBytes = std::array<uint8_t, 9>;

// The SN as 18 upper-case hexadecimal digits.
std::string snText(const SNBytes& sn);

// A parsed "$ID," reply.
struct IDInfo {
  SNBytes SN{};
  Bytes CertRaw;  // empty when the device has no certificate
  bool Provisioned = false;
  std::string FW;  // the rest of the line after the flag's comma, or empty
};

// Parses the reply line. Requires at least four comma-separated fields, the first "$ID", an SN of
// 18 hex digits and a certificate field that is "-", empty, or hex digits of even length. It does
// not judge the flag or the certificate's content (parseIdentity does).
Result<IDInfo> parseIDReply(std::string_view line);

// The certificate, raw layout (big-endian numbers):
//   0-3 "RXQ1" | 4 Ver | 5-13 SN | 14-15 - | 16-19 Serial | 20-23 Issued | 24-31 - |
//   32-95 PubKey (X || Y) | 96-159 MfgSig (the maker's; forwarded, never checked here)
// Bytes past 160 are kept in Raw but not read.
struct Cert {
  static constexpr size_t kSize = 160;
  uint8_t Ver = 0;
  SNBytes SN{};
  uint32_t Serial = 0;
  uint32_t Issued = 0;
  std::array<uint8_t, 64> PubKey{};
  std::array<uint8_t, 64> MfgSig{};
  Bytes Raw;

  // The certificate as sent to the ranking server: its 160 bytes as 320 lower-case hex digits.
  std::string wireHex() const;
};

// At least 160 bytes beginning with "RXQ1". Does not check the public key.
Result<Cert> parseCert(std::span<const uint8_t> raw);

// What a successful identity query yields.
struct Identity {
  std::string SN;  // the certificate's SN, 18 upper-case hex digits
  uint32_t Serial = 0;
  std::shared_ptr<const Cert> cert;
  P256Key pub;  // the certificate's public key, a valid P-256 point
  std::string FW;
};

// The whole check of the identity task: a well-formed reply with the provisioning flag "1", a
// certificate present, at least 160 bytes, beginning with "RXQ1", whose public key is a valid
// P-256 point.
Result<Identity> identityFromReply(std::string_view line);

}  // namespace kvr
