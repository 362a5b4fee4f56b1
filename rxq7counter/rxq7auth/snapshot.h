// The board's signed counter snapshot: its answer to "#SIGN," + nonce, a line
//   "$SCNT," hex32 "," six decimal u32 "," status u8 "," signature (128 hex digits, r || s)
// and the 54-byte message whose SHA-256 the board signs:
//   kSnapshotTag (8, rxq7auth/tags.h) | SN (9) | nonce (8, from hex, zero-filled) |
//   fields 1-7 as u32 BE (28) | status (1)
//
//   auto s = parseSnapshot(reply);                          // before anything is sent on
//   if (!s.ok()) return s.err;                              // "SCNT 形式不正", "署名形式不正", ...
//   if (!verifySnapshot(s.value, conn.pub, conn.SN, nonce)) ...;
//   report.scnt = s.value.Line;                             // the line as the board sent it
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "rxq7auth/crypto.h"

namespace kvr {

inline constexpr const char* kScntFormatErr = "SCNT 形式不正";
inline constexpr const char* kScntSigErr = "署名形式不正";

struct Snapshot {
  std::array<uint32_t, 7> Values{};  // fields 1-7: the first (hex) and the six counters
  uint8_t Status = 0;                // field 8
  std::array<uint8_t, 64> Sig{};     // field 9, r || s
  std::string Line;                  // the line without surrounding white space
};

// Parses a snapshot line (surrounding white space ignored). Errors: kScntFormatErr for another
// field count or first field, kScntSigErr for a signature that is not 64 bytes of hex, and a
// number error naming the field for a value that does not parse or does not fit its width.
Result<Snapshot> parseSnapshot(std::string_view line);

// The 54-byte message the board signs. snHex: 18 hex digits; nonceHex: up to 16 hex digits
// (fewer bytes leave the rest zero). Fails on texts that are not hex or too long.
Result<Bytes> snapshotMessage(const Snapshot& s, std::string_view snHex, std::string_view nonceHex);

// True when the snapshot's signature verifies over SHA-256(snapshotMessage) with key.
bool verifySnapshot(const Snapshot& s, const P256Key& key, std::string_view snHex,
                    std::string_view nonceHex);

}  // namespace kvr
