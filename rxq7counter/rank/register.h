// Registering the player with the ranking server: the exchange of a login signed by the counter
// board of one machine. It runs with no lock held; what the caller copied from the machine's link
// goes in, what is to be stored comes out (app/rank_register.h stores it).
//
//   BoardLogin board{c.SN, c.cert, c.pub};      // the board's confirmed identity, copied
//   auto done = registerExchange(server, token, board, profile, askBoard);
//   if (!done.ok()) return done.err;            // nothing to store
//   // store done.value.token, done.value.links, the profile
//
// Steps: GET /api/v1/challenge (32 bytes of hex); the board signs the login digest over the
// server's origin and the challenge ("#AUTH,", 4 s), and its signature is checked against the
// certificate's key before anything is sent; POST /api/v1/device/login, authorised with the token
// stored so far; when the answer carries a user, POST the profile to /api/v1/me.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "rank/config.h"
#include "rank/protocol.h"
#include "rank/server_url.h"
#include "rxq7auth/crypto.h"
#include "rxq7auth/identity.h"

namespace kvr {

inline constexpr const char* kRankNoDevice =
    "RX-Q7 が接続されていないか、本体の確認が済んでいません。接続してから登録してください";
inline constexpr const char* kRankSigFailed = "RX-Q7 の署名を確認できませんでした";
inline constexpr const char* kRankServerChanged =
    "登録中にサーバーの設定が変わったため、登録を中止しました";
inline constexpr std::chrono::milliseconds kDeviceSignTimeout{4000};

// The identity a board confirmed on its link: what the login sends and checks the signature by.
struct BoardLogin {
  std::string sn;
  std::shared_ptr<const Cert> cert;
  P256Key pub;
};

// One request to the board: command, the prefix of its reply line and the time-out (the slot's
// devRequest). The reply line or the error text.
using BoardRequest = std::function<Result<std::string>(
    const std::string& command, const std::string& prefix, std::chrono::milliseconds timeout)>;

// What a registration obtained.
struct Registration {
  std::string token;    // the login token from now on
  nlohmann::json user;  // the server's user object; null when it sent none
  Links links;          // the profile's links, or the user object's when it carries them
};

// The exchange with the server at `server`, token the one stored so far ("" when none). Fails
// with kRankNoDevice without a certificate or key, kRankSigFailed when the board's signature does
// not match its key, kRankBadAnswer without a usable token, or the exchange's own error.
Result<Registration> registerExchange(const RankServer& server, const std::string& token,
                                      const BoardLogin& board, const Profile& profile,
                                      const BoardRequest& askBoard);

}  // namespace kvr
