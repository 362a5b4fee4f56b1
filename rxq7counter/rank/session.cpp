/*
 * Checks nonces, builds model keys and counts a session's games, moving HistStart past the
 * examined bonus entries so that the next call starts after them.
 */
#include "rank/session.h"

#include <algorithm>

namespace kvr {

bool validNonce(std::string_view nonce) {
  if (nonce.size() < 2 || nonce.size() > 16 || nonce.size() % 2 != 0) return false;
  for (char c : nonce) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string sessionModelKey(const Settings& s) {
  return s.RankModel + "|" + s.MakerName + "|" + s.MachineName;
}

int64_t sessionGames(rankSess& sess, const State& st) {
  const int64_t games = std::max<int64_t>(0, st.Games - sess.GamesStart);
  const auto n = static_cast<int64_t>(st.History.size());
  if (sess.HistStart > n) sess.HistStart = n;  // the machine was reset: nothing new to examine
  for (int64_t k = std::max<int64_t>(0, sess.HistStart); k < n; k++) {
    const Bonus& b = st.History[static_cast<size_t>(k)];
    // The second bound cuts off games played before the session: G 700 at TotalG 700 with
    // GamesStart 500 counts 200.
    sess.Hamari = std::max(sess.Hamari, std::min(b.G, b.TotalG - sess.GamesStart));
  }
  sess.HistStart = n;
  // The stretch still running is capped by the session's games for the same reason.
  sess.Hamari = std::max(sess.Hamari, std::min(st.GamesSince, games));
  return games;
}

}  // namespace kvr
