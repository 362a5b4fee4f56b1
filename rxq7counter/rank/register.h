// Registering the player with the ranking server: a login signed by the counter board of one
// machine slot.
//
//   Profile p{"ニック", 13, "チーム", links};
//   auto user = rankRegister(app, 0, p);     // takes App::mu itself, never across the network
//   if (!user.ok()) return httpErr(res, user.err);
//
// Steps: the slot's board must have confirmed its identity; GET /api/v1/challenge (32 bytes of
// hex); the board signs the login digest over the server's origin and the challenge ("#AUTH,",
// 4 s), and its signature is checked against the certificate's key before anything is sent; POST
// /api/v1/device/login; when the answer carries a user, POST the profile to /api/v1/me; then, under
// the lock and only if the server setting did not change meanwhile, the token, the profile and
// enabled are stored and config.json is written. Any failure stores nothing.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/app_lock.h"
#include "base/result.h"
#include "rank/protocol.h"

namespace kvr {

struct App;

inline constexpr const char* kRankNoDevice =
    "RX-Q7 が接続されていないか、本体の確認が済んでいません。接続してから登録してください";
inline constexpr const char* kRankSigFailed = "RX-Q7 の署名を確認できませんでした";
inline constexpr const char* kRankServerChanged =
    "登録中にサーバーの設定が変わったため、登録を中止しました";
inline constexpr std::chrono::milliseconds kDeviceSignTimeout{4000};

// The server's user object (null when the server sent none), or the error text.
Result<nlohmann::json> rankRegister(App& a, int slot, const Profile& profile) EXCLUDES(appLock);

}  // namespace kvr
