// The fixed values the counter board, this client and the ranking server share: the two
// domain-separation tags that open every signed digest, and the built-in ranking server address.
//
// The tags are part of the wire protocol (docs/RANKING.md lists them; a test compares that
// document with these constants). They are not settings: a board and a server that disagree
// with them cannot talk to this client at all.
#pragma once

#include <array>
#include <cstdint>

namespace kvr {

// Opens the login digest: "RXQ7LOGIN1" and a zero byte (11 bytes).
inline constexpr std::array<uint8_t, 11> kLoginTag = {'R', 'X', 'Q', '7', 'L', 'O', 'G',
                                                      'I', 'N', '1', 0};

// Opens the 54-byte counter-snapshot message: "RXQ7SCNT" (8 bytes, no terminator).
inline constexpr std::array<uint8_t, 8> kSnapshotTag = {'R', 'X', 'Q', '7', 'S', 'C', 'N', 'T'};

// The ranking server used while the setting is empty. A reserved name that never resolves
// (".invalid"), so no one can register it and collect the tokens of players who never set a
// server; the player enters the real address in the console.
inline constexpr const char* kDefaultRankServer = "https://ranking.invalid";

}  // namespace kvr
