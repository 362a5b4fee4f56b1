// The CSV export through the real core: headers, byte-order mark, the three kinds and their rows
// for a machine loaded from a machine file.
#include <gtest/gtest.h>

#include "support/core.h"

namespace {

using kvrtest::Core;

// Compares exported text with figures worked out by hand from one seeded machine file. The fixture
// writes that file and then starts the core, in this order because machine files are read at
// start; each test then asks /api/export for one kind of file. Bodies are expected to begin with
// the three bytes below, the UTF-8 form of the byte-order mark, before the first heading.
constexpr const char* kBOM = "\xEF\xBB\xBF";

class ExportCsv : public ::testing::Test {
 protected:
  void SetUp() override {
    // Machine 1 "Slot:1" with a 20-medal game, one BIG and one AT entry.
    core.writeFile("autosave/machine1.json", R"({"settings":{"name":"Slot:1","ctName":"AT"},
      "state":{"games":2,"payouts":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1],"bigCount":1,
      "history":[
        {"no":1,"type":"BIG","typeNo":1,"g":2,"gain":300,"ren":1,"totalG":2,"counter":294,
         "rate":105.555,"bizRate":98.1,"money":3000,"bbProb":2,"rbProb":0,"ctProb":0,"combProb":2,
         "bonusG":24,"start":1792362605000,"end":1792362665000},
        {"no":2,"type":"CT","typeNo":2,"g":0,"gain":50,"ren":0,"totalG":2,"counter":344,
         "rate":0,"bizRate":0,"money":0,"bonusG":10,"start":0,"end":1792362725000}],
      "points":[{"g":0,"d":0,"k":0,"p":-1},{"g":1,"d":-3,"k":0,"p":0},{"g":2,"d":14,"k":0,"p":20},
                {"g":2,"d":314,"k":1,"p":-1},{"g":2,"d":364,"k":3,"p":-1}]}})");
    // A fatal failure in SetUp keeps the test body from running, so no request is sent to a core
    // that did not start.
    ASSERT_TRUE(core.start()) << core.err();
  }
  // GoogleTest builds a new fixture for each test, so each one gets its own core and data folder.
  Core core;
};

TEST_F(ExportCsv, GamesFile) {
  auto r = core.get("/api/export?m=1&type=games");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "text/csv; charset=utf-8");
  std::string cd = r.header("Content-Disposition");
  // The colon of the name Slot:1 has become an underscore in the file name.
  EXPECT_EQ(cd.rfind("attachment; filename*=UTF-8''Slot_1_", 0), 0u) << cd;
  EXPECT_EQ(cd.find("filename="), std::string::npos) << cd;  // only filename*
  EXPECT_NE(cd.find("_%E3%82%B2%E3%83%BC%E3%83%A0.csv"), std::string::npos) << cd;  // _ゲーム.csv
  // The rows follow the seeded points in order. The point with d 14 and p 20 gives "2,14,通常,20"; a
  // p of -1 leaves the last column empty, while a p of 0 is printed as 0. The entry with k 3 shows
  // AT, the name set in ctName.
  EXPECT_EQ(r.body, std::string(kBOM) +
                        "累計G,差枚,区分,払出枚数\n"
                        "0,0,通常,\n1,-3,通常,0\n2,14,通常,20\n2,314,BIG,\n2,364,AT,\n");
}

TEST_F(ExportCsv, PayoutFile) {
  auto r = core.get("/api/export?m=1&type=payout");
  ASSERT_EQ(r.body.rfind(kBOM, 0), 0u);
  // One of the two games paid nothing, which gives one in 2.0 games and 50.00 percent. The last of
  // the 17 payout counters is the row for 16 or more.
  EXPECT_NE(r.body.find("\n0枚,1,2.0,50.00\n"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("\n16枚以上,1,2.0,50.00\n"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("\n総回数,2\n"), std::string::npos) << r.body;
  // Machine 2 has no name and no games.
  auto empty = core.get("/api/export?m=2&type=payout");
  EXPECT_NE(empty.header("Content-Disposition").find("''%E5%8F%B02_"), std::string::npos);  // 台2_
  // A count of zero leaves both quotients blank, but the base value is still printed as 0.00.
  EXPECT_NE(empty.body.find("\n5枚,0,,\n"), std::string::npos) << empty.body;
  EXPECT_NE(empty.body.find("\nベース値,0.00\n"), std::string::npos) << empty.body;
}

TEST_F(ExportCsv, HistoryIsTheDefault) {
  // An unknown type and a missing one both give the history, and machine 9, which does not exist,
  // is answered with machine 1.
  for (const char* q : {"/api/export?m=1&type=history", "/api/export?m=1&type=other", "/api/export?m=9"}) {
    auto r = core.get(q);
    ASSERT_EQ(r.status, 200) << q;
    EXPECT_NE(r.header("Content-Disposition").find("_%E5%B1%A5%E6%AD%B4.csv"), std::string::npos) << q;
    std::string body = r.body;
    ASSERT_EQ(body.rfind(kBOM, 0), 0u) << q;
    EXPECT_NE(body.find("No,G,種別,獲得数,連,累計G数,COUNTER,出玉率,営業率,収支金額,BB確率,RB確率,"
                        "AT確率,合成確率,ボーナス中G,開始,終了\n"),
              std::string::npos)
        << q;
    // Rates are rounded to two decimals, 105.555 to 105.56, and probabilities to one; a
    // probability of 0 is left blank. The match stops before the two times.
    EXPECT_NE(body.find("\n1,2,BIG 1,300,1,2,294,105.56,98.10,3000,2.0,,,2.0,24,"), std::string::npos) << body;
    // A rate of 0 is printed as 0.00, unlike a probability, and a start of 0 gives an empty
    // column.
    EXPECT_NE(body.find("\n2,0,AT 2,50,0,2,344,0.00,0.00,0,,,,,10,,"), std::string::npos) << body;
  }
}

}  // namespace
