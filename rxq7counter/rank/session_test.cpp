#include "rank/session.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(RankNonce, OnlyPlainHexOfEvenLengthReachesTheBoard) {
  struct {
    const char* nonce;
    bool good;
  } cases[] = {
      {"00", true},           {"c0ffee", true},        {"C0FFEE0011223344", true},
      {"", false},            {"0", false},            {"abc", false},
      {"00\r\nR", false},     {"00,R", false},         {"C0FFEE00112233445", false},
      {"C0FFEE001122334455", false}, {"0g", false},    {" 00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validNonce(c.nonce), c.good) << c.nonce;
}

// The stretch of a session counts only games played inside it.
TEST(RankStretch, OnlyGamesInsideTheSessionCount) {
  rankSess s;
  s.GamesStart = 500;  // 500 games without a bonus before the session
  s.HistStart = 0;
  State st;
  st.Games = 700;
  Bonus b;
  b.G = 700;
  b.TotalG = 700;  // the first bonus after 700 games, 200 of them inside the session
  st.History.push_back(b);
  st.GamesSince = 0;
  EXPECT_EQ(sessionGames(s, st), 200);
  EXPECT_EQ(s.Hamari, 200);
  EXPECT_EQ(s.HistStart, 1);

  // The running stretch, and a later bonus entirely inside the session.
  st.Games = 1000;
  st.GamesSince = 250;
  EXPECT_EQ(sessionGames(s, st), 500);
  EXPECT_EQ(s.Hamari, 250);
  Bonus later;
  later.G = 260;
  later.TotalG = 960;
  st.History.push_back(later);
  st.GamesSince = 40;
  sessionGames(s, st);
  EXPECT_EQ(s.Hamari, 260);
  EXPECT_EQ(s.HistStart, 2);

  // A machine reset below the session's start: no games, nothing new examined.
  st = State{};
  EXPECT_EQ(sessionGames(s, st), 0);
  EXPECT_EQ(s.HistStart, 0);
  EXPECT_EQ(s.Hamari, 260);
}

}  // namespace
}  // namespace kvr
