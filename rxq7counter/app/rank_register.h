// Registering the player with the ranking server through the counter board of one machine slot
// (the exchange itself: rank/register.h).
//
//   Profile p{"ニック", 13, "チーム", links};
//   auto user = rankRegister(app, 0, p);     // takes App::mu itself, never across the network
//   if (!user.ok()) return httpErr(res, user.err);
//
// The slot's board must have confirmed its identity; what the exchange needs is copied under the
// lock, the exchange runs without it, and then, under the lock and only if the server setting did
// not change meanwhile, the token, the profile and enabled are stored and config.json is written.
// Any failure stores nothing.
#pragma once

#include <nlohmann/json.hpp>

#include "base/app_lock.h"
#include "base/result.h"
#include "rank/protocol.h"

namespace kvr {

struct App;

// The server's user object (null when the server sent none), or the error text.
Result<nlohmann::json> rankRegister(App& a, int slot, const Profile& profile) EXCLUDES(appLock);

}  // namespace kvr
