// The login digest the counter board signs when a player registers, and the check of the board's
// answer. (The counter digest of a snapshot is rxq7auth/snapshot.h: snapshotMessage,
// verifySnapshot.)
//
//   Digest d = loginDigest(server.origin, challenge);      // challenge: the 32 decoded bytes
//   devRequest(a, i, "#AUTH," + hexEncode(d, true), "$AUTH,", 4 s) -> "$AUTH," + sig text
//   if (!verifyLoginSig(conn.pub, d, sigText)) ...         // 128 hex digits r || s
//
// Signatures are ECDSA P-256 over the 32-byte digest used as the hash itself (no second
// SHA-256), as 64 bytes r || s written in hexadecimal.
#pragma once

#include <span>
#include <string_view>

#include "rxq7auth/crypto.h"

namespace kvr {

inline constexpr size_t kChallengeBytes = 32;

// SHA-256 over kLoginTag (11 bytes), the origin text, one zero byte and the challenge bytes.
Digest loginDigest(std::string_view origin, std::span<const uint8_t> challenge);

// True when sigText is 128 hex digits (either case) of a signature r || s over digest that
// verifies with key.
bool verifyLoginSig(const P256Key& key, const Digest& digest, std::string_view sigText);

}  // namespace kvr
