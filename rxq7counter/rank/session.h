// The rules of a ranking session that need nothing but the session and the machine: which nonce
// the board may be asked to sign with, the model key a session was opened for, and the games a
// session counts with its longest stretch. The loop and its workers that run sessions live with
// the application (app/rank_session.h).
//
//   if (!validNonce(ans.Nonce)) ...                 // never reaches the board
//   int64_t games = sessionGames(sess, slot.St);    // and sess.Hamari is up to date
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/settings.h"
#include "engine/state.h"
#include "rank/state.h"

namespace kvr {

// A nonce the board may be asked to sign with: 2 to 16 hexadecimal digits, an even count.
bool validNonce(std::string_view nonce);

// rankModel "|" makerName "|" machineName.
std::string sessionModelKey(const Settings& s);

// Brings the session's longest stretch up to date with the machine's state and answers the
// session's games: total games since the start (not below 0); each bonus entry from HistStart on
// counts min(its G, its TotalG - GamesStart); the running stretch min(GamesSince, session games).
int64_t sessionGames(rankSess& sess, const State& st);

}  // namespace kvr
