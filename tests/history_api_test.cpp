// The session archive through the real core: two saved tallies imported at the first start, the
// range, one session with its record, the lifetime figures, the CSV, a load into a machine that
// the undo takes back, a delete; and every endpoint's bad input answered 400 (404 for an id that
// is not there, 405 for a change asked with GET).
#include <gtest/gtest.h>

#include <string>

#include "support/core.h"

namespace {

using kvrtest::Core;

// Builds saved tallies as JSON text, places them in the saves folder and follows them through the
// session archive. They must be written before the core starts, because the import happens then.
// The archive gives each session an id, which the tests read from a range listing and pass to the
// other endpoints. Loading a session ties it to a machine, and while that lasts it can be neither
// deleted nor loaded a second time; undoing the load sets it free.
std::string tally(const char* saved, int games, int big, int in, int out) {
  return std::string(R"({"app":"RXQ7Counter","saved":")") + saved +
         R"(","settings":{"name":"島","machineName":"ジャグラー","makerName":"北電子"},"state":{"games":)" +
         std::to_string(games) + R"(,"bigCount":)" + std::to_string(big) + R"(,"in":)" +
         std::to_string(in) + R"(,"out":)" + std::to_string(out) + "}}";
}

// Both tallies name the same maker and model, so together they form a single model with 1000 games
// and 6 big bonuses.
class HistoryApi : public ::testing::Test {
 protected:
  void SetUp() override {
    core.writeFile("saves/九月三日.json", tally("2026-09-03 21:15:00", 400, 2, 1200, 1000));
    core.writeFile("saves/九月五日.json", tally("2026-09-05 22:00:00", 600, 4, 1800, 2400));
    ASSERT_TRUE(core.start());
  }
  // Asks the core again at each call, so the same helper shows the archive before and after a
  // change.
  nlohmann::json september() {
    return core.get("/api/history?from=2026-09-01&to=2026-09-30").json()["sessions"];
  }
  Core core;
};

TEST_F(HistoryApi, ImportedSessionsAreListedExportedLoadedUndoneAndDeleted) {
  auto rows = september();
  ASSERT_EQ(rows.size(), 2u) << core.err();
  EXPECT_EQ(rows[0]["date"], "2026-09-03");
  // The difference is out minus in, 2400 - 1800 = 600. Rows come with the oldest first, so the
  // later tally is at index 1.
  EXPECT_EQ(rows[1]["diff"], 600);
  EXPECT_FALSE(rows[0].contains("record")) << "a range has no records";
  const std::string id = std::to_string(rows[1]["id"].get<int64_t>());

  auto one = core.get("/api/history/session?id=" + id).json();
  EXPECT_EQ(one["record"]["state"]["games"], 600);

  auto models = core.get("/api/history/models").json()["models"];
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0]["sessions"], 2);
  EXPECT_EQ(models[0]["games"], 1000);
  // The probability is worked out from the sums, (400 + 600) / (2 + 4), or about one in 166.7, and
  // is not an average of the two sessions.
  EXPECT_DOUBLE_EQ(models[0]["bigProb"].get<double>(), 1000.0 / 6);

  auto csv = core.get("/api/history/export?from=2026-09-01&to=2026-09-30");
  EXPECT_EQ(csv.status, 200);
  EXPECT_EQ(csv.body.rfind("\xEF\xBB\xBF", 0), 0u);
  // One line of headings and one for each of the two sessions, each closed by a newline.
  EXPECT_EQ(std::count(csv.body.begin(), csv.body.end(), '\n'), 3);

  auto load = core.post("/api/history/load?id=" + id + "&m=2");
  ASSERT_EQ(load.status, 200) << load.body;
  EXPECT_FALSE(load.json()["snapshot"].get<std::string>().empty());
  EXPECT_EQ(core.get("/api/state?m=2").json()["stats"]["games"], 600);
  EXPECT_EQ(core.post("/api/history/delete?id=" + id).status, 400) << "open on machine 2";
  EXPECT_EQ(core.post("/api/history/load?id=" + id + "&m=3").status, 400) << "counted twice";
  // The undo empties machine 2 and thereby closes the session there. Without it the delete below
  // would be refused with 400, as it was two steps earlier.
  EXPECT_EQ(core.post("/api/undo?m=2").status, 200);
  EXPECT_EQ(core.get("/api/state?m=2").json()["stats"]["games"], 0);

  EXPECT_EQ(core.post("/api/history/delete?id=" + id).status, 200);
  EXPECT_EQ(september().size(), 1u);

  // The other imported tally loaded as a saved file goes on in its own row: it is open now.
  const std::string first = std::to_string(rows[0]["id"].get<int64_t>());
  ASSERT_EQ(core.post("/api/load?name=九月三日&m=1").status, 200);
  EXPECT_EQ(core.post("/api/history/delete?id=" + first).status, 400) << "the row machine 1 counts";
  // This session was deleted above, so its id is well formed but unknown and gives 404; the 400
  // before it is for a session that exists and is in use.
  EXPECT_EQ(core.post("/api/history/delete?id=" + id).status, 404);
}

// The year's line asks for sums per date: two sessions of one day are one entry, days without a
// session have none.
TEST(HistoryApiDays, SessionsOfADayAreSummedIntoOneEntry) {
  // Uses a core of its own and not the fixture's, because it needs two tallies on one day.
  Core core;
  core.writeFile("saves/三日.json", tally("2026-09-03 21:15:00", 400, 2, 1200, 1000));
  core.writeFile("saves/五日朝.json", tally("2026-09-05 11:00:00", 600, 4, 1800, 2400));
  core.writeFile("saves/五日夜.json", tally("2026-09-05 22:00:00", 100, 1, 300, 250));
  ASSERT_TRUE(core.start());
  auto r = core.get("/api/history/days?from=2026-09-01&to=2026-09-30");
  ASSERT_EQ(r.status, 200) << r.body;
  auto days = r.json()["days"];
  ASSERT_EQ(days.size(), 2u) << r.body;
  EXPECT_EQ(days[0]["date"], "2026-09-03");
  EXPECT_EQ(days[0]["sessions"], 1);
  // 1000 - 1200; a day that ended with a loss keeps its sign.
  EXPECT_EQ(days[0]["diff"], -200);
  EXPECT_EQ(days[1]["date"], "2026-09-05");
  EXPECT_EQ(days[1]["sessions"], 2);
  EXPECT_EQ(days[1]["games"], 700);
  EXPECT_EQ(days[1]["big"], 5);
  // The two sessions give 2400 - 1800 = 600 and 250 - 300 = -50, together 550.
  EXPECT_EQ(days[1]["diff"], 550);
  // The day asked for lies between the two that have sessions. The list stays empty and has no
  // entry with zeros.
  EXPECT_EQ(core.get("/api/history/days?from=2026-09-04&to=2026-09-04").json()["days"].size(), 0u);
}

TEST_F(HistoryApi, BadInputIsRefusedWithAClearError) {
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  // Dates must exist in the calendar, be written with hyphens, run from earlier to later and not
  // span decades. An id must be a positive plain number of bounded length: 1e5 is refused and not
  // read as 1. The unknown id 12345 gives 404 only if the rest of the request is right; with
  // machine 0 or no machine it is 400.
  const Case cases[] = {
      {"GET", "/api/history", 400},
      {"GET", "/api/history?from=2026-09-01", 400},
      {"GET", "/api/history?from=2026-13-01&to=2026-12-31", 400},
      {"GET", "/api/history?from=2026-02-29&to=2026-03-01", 400},
      {"GET", "/api/history?from=2026/09/01&to=2026-09-30", 400},
      {"GET", "/api/history?from=2026-09-30&to=2026-09-01", 400},
      {"GET", "/api/history?from=2000-01-01&to=2026-12-31", 400},
      {"GET", "/api/history?from=2026-09-01&to=2026-09-30&m=5", 400},
      {"GET", "/api/history?from=2026-09-01&to=2026-09-30&m=x", 400},
      {"GET", "/api/history/days?from=2026-09-01", 400},
      {"GET", "/api/history/days?from=2026-09-30&to=2026-09-01", 400},
      {"GET", "/api/history/days?from=2026-09-01&to=2026-09-30&m=0", 400},
      {"GET", "/api/history/session", 400},
      {"GET", "/api/history/session?id=abc", 400},
      {"GET", "/api/history/session?id=0", 400},
      {"GET", "/api/history/session?id=-5", 400},
      {"GET", "/api/history/session?id=1234567890123456789", 400},
      {"GET", "/api/history/session?id=12345", 404},
      {"POST", "/api/history/load?id=abc&m=1", 400},
      {"POST", "/api/history/load?id=12345&m=0", 400},
      {"POST", "/api/history/load?id=12345", 400},
      {"POST", "/api/history/load?id=12345&m=1", 404},
      {"GET", "/api/history/load?id=12345&m=1", 405},
      {"POST", "/api/history/delete?id=1e5", 400},
      {"POST", "/api/history/delete?id=12345", 404},
      {"GET", "/api/history/delete?id=12345", 405},
      {"GET", "/api/history/export?from=2026-09-01", 400},
      {"GET", "/api/history/export?from=2026-09-31&to=2026-10-01", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto r = std::string(c.method) == "POST" ? core.post(c.path) : core.get(c.path);
    EXPECT_EQ(r.status, c.status) << r.body;
    // Only 400 and 404 are held to a JSON body with an error text; for 405 the status alone is
    // checked.
    if (c.status == 400 || c.status == 404) {
      EXPECT_FALSE(r.json().value("error", "").empty()) << r.body;
    }
  }
  // The list includes load and delete requests, so the two seeded sessions must still be there at
  // the end.
  EXPECT_EQ(september().size(), 2u) << "nothing refused changed anything";
}

}  // namespace
