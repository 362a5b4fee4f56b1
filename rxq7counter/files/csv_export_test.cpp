/*
 * Checks the CSV export from single number formats up to whole files, comparing the text literally
 * so that a change in rounding, quoting, column order or line ends shows up. Tests that print a
 * non-zero time use the Export fixture, which pins the process time zone to UTC and puts the old
 * one back; the others are plain tests because their output does not depend on the zone.
 */
#include "files/csv_export.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace kvr::csv {
namespace {

using Pt = Point;
using Bn = Bonus;

// Local time is UTC for these tests.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before setenv runs, since the pointer from getenv may no longer be valid
    // after the variable changes. The flag keeps an unset TZ apart from one set to an empty
    // string.
    if (const char* tz = std::getenv("TZ")) oldTZ = tz, hadTZ = true;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    // An unset variable has to be removed again rather than set to empty, as the two can select
    // different zones. The tzset call then makes the C library pick up the restored value.
    if (hadTZ) ::setenv("TZ", oldTZ.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }
  std::string oldTZ;
  bool hadTZ = false;
};

// 2026-10-18 22:30:05 UTC
constexpr int64_t kT = 1792362605000;

TEST(CsvFormat, NumbersAndTexts) {
  EXPECT_EQ(f1(2.25), "2.2");    // 2.25 is exact: ties go to even
  EXPECT_EQ(f1(0.05), "0.1");    // 0.05 is a bit above: rounds up
  EXPECT_EQ(f2(1.005), "1.00");  // 1.005 is a bit below
  EXPECT_EQ(f2(0), "0.00");
  EXPECT_EQ(f2(-12.345678), "-12.35");
  EXPECT_EQ(probText(0), "");
  EXPECT_EQ(probText(311.04), "311.0");
  EXPECT_EQ(pctS(3, 0), "");
  EXPECT_EQ(pctS(1, 3), "33.33");
  EXPECT_EQ(timeText(0), "");
  EXPECT_EQ(kindOf("games"), Kind::Games);
  EXPECT_EQ(kindOf("payout"), Kind::Payout);
  EXPECT_EQ(kindOf("history"), Kind::History);
  // Matching is case-sensitive, so an upper-case name falls through to the history like any
  // unknown text.
  EXPECT_EQ(kindOf("GAMES"), Kind::History);
  EXPECT_EQ(kindOf(""), Kind::History);
}

TEST(CsvFormat, QuotingRule) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "plain"},       {"", ""},
      {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\nb", "\"a\nb\""},     {"a\rb", "\"a\rb\""},
      {" lead", "\" lead\""},   {"\tlead", "\"\tlead\""},
      {"\u3000全角", "\"\u3000全角\""}, {"trail ", "trail "},
      {"AT 2", "AT 2"},
  };
  // The input is streamed into the failure message to tell which row of the table failed.
  for (const auto& c : cases) EXPECT_EQ(field(c.in), c.out) << c.in;
  std::string row;
  appendRow(row, {"a", "b,c", ""});
  // An empty last field still gets its comma, so the number of columns stays readable from the
  // row.
  EXPECT_EQ(row, "a,\"b,c\",\n");
}

TEST_F(Export, FileNamesAndDisposition) {
  EXPECT_EQ(timeText(kT), "2026-10-18 22:30:05");
  EXPECT_EQ(fileName("Slot:1", 1, Kind::Games, kT), "Slot_1_20261018_2230_ゲーム.csv");
  EXPECT_EQ(fileName("", 2, Kind::Payout, kT), "台2_20261018_2230_入賞分析.csv");
  // This name is not empty but cleans to nothing, which exercises the second way to the numbered
  // title.
  EXPECT_EQ(fileName(" .. ", 3, Kind::History, kT), "台3_20261018_2230_履歴.csv");
  EXPECT_EQ(contentDisposition("Slot_1_x.csv"), "attachment; filename*=UTF-8''Slot_1_x.csv");
  // The character 台 is three bytes in UTF-8 and becomes three escapes; the space becomes %20, not
  // a plus sign.
  EXPECT_EQ(contentDisposition("台2 a.csv"), "attachment; filename*=UTF-8''%E5%8F%B02%20a.csv");
}

TEST(CsvRows, GamesFile) {
  // The values are G, D, K and P in that order. The set covers a payout of 0 against -1 for none,
  // two points at the same G, and kind 3, which takes its name from the argument.
  std::vector<Pt> pts = {{0, 0, 0, -1}, {1, -3, 0, 0}, {2, 14, 0, 20}, {2, 14, 1, -1}, {5, 5, 3, -1}};
  // The games file of a snapshot starts with the byte-order mark.
  Snapshot snap;
  snap.points = pts;
  EXPECT_EQ(body(Kind::Games, snap).substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(body(Kind::Payout, snap).substr(0, 3), "\xEF\xBB\xBF");
  // The snapshot has no CT name, so the thirteenth heading is the bare 確率. An empty history still
  // yields the header row.
  EXPECT_EQ(body(Kind::History, snap), "\xEF\xBB\xBFNo,G,種別,獲得数,連,累計G数,COUNTER,出玉率,営業率,収支金額,BB確率,RB確率,確率,合成確率,ボーナス中G,開始,終了\n");
  std::string out;
  gamesRows(out, pts, "AT");
  EXPECT_EQ(out,
            "累計G,差枚,区分,払出枚数\n"
            "0,0,通常,\n"
            "1,-3,通常,0\n"
            "2,14,通常,20\n"
            "2,14,BIG,\n"
            "5,5,AT,\n");
}

TEST(CsvRows, PayoutFileWithoutGames) {
  // With no games the total is 0, so the percentages are empty as well as the probabilities.
  Stats s;
  std::string out;
  payoutRows(out, s);
  EXPECT_EQ(out,
            "払出枚数,回数,確率(1/x),割合(%)\n"
            "0枚,0,,\n1枚,0,,\n2枚,0,,\n3枚,0,,\n4枚,0,,\n5枚,0,,\n6枚,0,,\n7枚,0,,\n"
            "8枚,0,,\n9枚,0,,\n10枚,0,,\n11枚,0,,\n12枚,0,,\n13枚,0,,\n14枚,0,,\n15枚,0,,\n"
            "16枚以上,0,,\n"
            "BB,0,,\nRB,0,,\n総回数,0\nベース値,0.00\n");
}

TEST(CsvRows, PayoutFileCounts) {
  Stats s;
  s.Games = 300;
  s.Payouts[0] = 200;
  s.Payouts[16] = 1;  // a 20-medal game
  s.BigCount = 1;
  s.BBProb = 300;
  s.Base = 33.333;
  std::string out;
  payoutRows(out, s);
  EXPECT_NE(out.find("\n0枚,200,1.5,66.67\n"), std::string::npos) << out;
  // Once there are games, a class never hit has an empty probability but a percentage of 0.00.
  EXPECT_NE(out.find("\n1枚,0,,0.00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n16枚以上,1,300.0,0.33\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nBB,1,300.0,0.33\nRB,0,,0.00\n総回数,300\nベース値,33.33\n"), std::string::npos)
      << out;
}

TEST_F(Export, HistoryFile) {
  Bn big;
  big.No = 1, big.Type = "BIG", big.TypeNo = 3, big.G = 120, big.Gain = 312, big.Ren = 1;
  big.TotalG = 400, big.Counter = 150, big.Rate = 105.555, big.BizRate = 98.1, big.Money = 3000;
  big.BBProb = 133.33, big.CombProb = 100, big.BonusG = 24, big.Start = kT, big.End = kT + 60000;
  Bn ct;
  // The start of 0 is not what empties this column, as CT entries never show one; the fields left
  // unset print as 0, 0.00 or nothing depending on their formatter.
  ct.No = 2, ct.Type = "CT", ct.TypeNo = 2, ct.Start = 0, ct.End = kT + 120000, ct.CTProb = 200;
  std::string out;
  historyRows(out, std::vector<Bn>{big, ct}, "AT");
  EXPECT_EQ(out,
            "No,G,種別,獲得数,連,累計G数,COUNTER,出玉率,営業率,収支金額,BB確率,RB確率,AT確率,"
            "合成確率,ボーナス中G,開始,終了\n"
            "1,120,BIG 3,312,1,400,150,105.56,98.10,3000,133.3,,,100.0,24,2026-10-18 22:30:05,"
            "2026-10-18 22:31:05\n"
            "2,0,AT 2,0,0,0,0,0.00,0.00,0,,,200.0,,0,,2026-10-18 22:32:05\n");
}

}  // namespace
}  // namespace kvr::csv
