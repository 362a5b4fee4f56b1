/*
 * Checks the defaults, the clamps, the two validators and the JSON form of Settings. The clamp and
 * validator tests are tables of cases, most of them picked on either side of a limit. Whole
 * records are compared by their encoded JSON text, which covers each listed field at once and the
 * key order as well. The decoding tests rely on decodeText returning an empty string on success
 * and a message otherwise.
 */
#include "engine/settings.h"

#include <gtest/gtest.h>

#include "base/jsonio.h"

namespace kvr {
namespace {

// Guards against a default that normalize itself would reject: such a value would change as soon
// as a fresh record was normalized.
TEST(Settings, DefaultsAreWhatNormalizeKeeps) {
  Settings s = DefaultSettings();
  EXPECT_EQ(s.GameMode, "auto");
  // Differs on purpose from the "CT" that normalize puts in place of an empty name, so the two
  // must not be merged.
  EXPECT_EQ(s.CTName, "AT");
  EXPECT_EQ(s.MarkColor[0], "#888888");
  EXPECT_EQ(s.MarkColor[16], "#444444");
  EXPECT_EQ(s.PinMap, (std::array<int64_t, 3>{3, 4, 5}));
  Settings n = s;
  normalize(n);
  // Settings has no equality operator, so the encoded texts stand in for a field by field
  // comparison.
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(n)), jsonio::encode(nlohmann::ordered_json(s)));
}

TEST(Settings, NormalizeClamps) {
  // Each case changes one thing through set and judges the normalized record through ok. The
  // lambdas capture nothing, which is what lets them convert to plain function pointers.
  struct Case {
    const char* name;
    void (*set)(Settings&);
    bool (*ok)(const Settings&);
  };
  // Limits come in pairs where both sides matter: gapMs 199 falls back to 1500 while 200 stays,
  // and gcdGames 10000 falls back to 32 while 9999 stays. The mode names match exactly, so "Fixed"
  // ends as "auto" and "OUT" as "net".
  const Case cases[] = {
      {"other-case fixed", [](Settings& s) { s.GameMode = "Fixed"; }, [](const Settings& s) { return s.GameMode == "auto"; }},
      {"fixed stays", [](Settings& s) { s.GameMode = "fixed"; }, [](const Settings& s) { return s.GameMode == "fixed"; }},
      {"inPerGame 0", [](Settings& s) { s.InPerGame = 0; }, [](const Settings& s) { return s.InPerGame == 3; }},
      {"inPerGame 11", [](Settings& s) { s.InPerGame = 11; }, [](const Settings& s) { return s.InPerGame == 3; }},
      {"inPerGame 10", [](Settings& s) { s.InPerGame = 10; }, [](const Settings& s) { return s.InPerGame == 10; }},
      {"gapMs 199", [](Settings& s) { s.GapMs = 199; }, [](const Settings& s) { return s.GapMs == 1500; }},
      {"gapMs 200", [](Settings& s) { s.GapMs = 200; }, [](const Settings& s) { return s.GapMs == 200; }},
      {"renG -1", [](Settings& s) { s.RenG = -1; }, [](const Settings& s) { return s.RenG == 100; }},
      {"renG 0", [](Settings& s) { s.RenG = 0; }, [](const Settings& s) { return s.RenG == 0; }},
      {"gainMode", [](Settings& s) { s.GainMode = "OUT"; }, [](const Settings& s) { return s.GainMode == "net"; }},
      {"gainMode out", [](Settings& s) { s.GainMode = "out"; }, [](const Settings& s) { return s.GainMode == "out"; }},
      {"tailMs -1", [](Settings& s) { s.TailMs = -1; }, [](const Settings& s) { return s.TailMs == 2500; }},
      {"tailMs 0", [](Settings& s) { s.TailMs = 0; }, [](const Settings& s) { return s.TailMs == 0; }},
      {"empty ctName", [](Settings& s) { s.CTName = ""; }, [](const Settings& s) { return s.CTName == "CT"; }},
      {"ctWindow 1", [](Settings& s) { s.CTWindow = 1; }, [](const Settings& s) { return s.CTWindow == 10; }},
      {"ctWindow 2", [](Settings& s) { s.CTWindow = 2; }, [](const Settings& s) { return s.CTWindow == 2; }},
      {"gcdGames 10000", [](Settings& s) { s.GcdGames = 10000; }, [](const Settings& s) { return s.GcdGames == 32; }},
      {"gcdGames 9999", [](Settings& s) { s.GcdGames = 9999; }, [](const Settings& s) { return s.GcdGames == 9999; }},
      {"gcdGames 0", [](Settings& s) { s.GcdGames = 0; }, [](const Settings& s) { return s.GcdGames == 32; }},
      {"empty gcdName kept", [](Settings& s) { s.GcdName = ""; }, [](const Settings& s) { return s.GcdName.empty(); }},
      {"pinMap 000", [](Settings& s) { s.PinMap = {0, 0, 0}; }, [](const Settings& s) { return s.PinMap == std::array<int64_t, 3>{3, 4, 5}; }},
      {"pinMap 550", [](Settings& s) { s.PinMap = {5, 5, 0}; }, [](const Settings& s) { return s.PinMap == std::array<int64_t, 3>{3, 4, 5}; }},
      {"pinMap 040", [](Settings& s) { s.PinMap = {0, 4, 0}; }, [](const Settings& s) { return s.PinMap == std::array<int64_t, 3>{0, 4, 0}; }},
      {"bad rankModel", [](Settings& s) { s.RankModel = "x12"; }, [](const Settings& s) { return s.RankModel.empty(); }},
      {"good rankModel", [](Settings& s) { s.RankModel = "m12"; }, [](const Settings& s) { return s.RankModel == "m12"; }},
      {"seDir escape", [](Settings& s) { s.SeDir = "../x"; }, [](const Settings& s) { return s.SeDir.find("..") == std::string::npos; }},
      {"imgDir escape", [](Settings& s) { s.ImgDir = "/etc"; }, [](const Settings& s) { return s.ImgDir.find("/etc") == std::string::npos; }},
      {"seGN 0", [](Settings& s) { s.SeGN = 0; }, [](const Settings& s) { return s.SeGN == 100; }},
      {"seRenN -3", [](Settings& s) { s.SeRenN = -3; }, [](const Settings& s) { return s.SeRenN == 5; }},
      {"seMinN 0", [](Settings& s) { s.SeMinN = 0; }, [](const Settings& s) { return s.SeMinN == 30; }},
      {"payoutImg bad", [](Settings& s) { s.PayoutImg[3] = "javascript:alert(1)"; }, [](const Settings& s) { return s.PayoutImg[3].empty(); }},
      {"markColor empty", [](Settings& s) { s.MarkColor[5] = ""; }, [](const Settings& s) { return s.MarkColor[5] == "#22aa22"; }},
      {"markColor kept", [](Settings& s) { s.MarkColor[5] = "red"; }, [](const Settings& s) { return s.MarkColor[5] == "red"; }},
      {"not clamped", [](Settings& s) {
         // normalize has no rule for these fields, so negative values must come through unchanged.
         // A clamp added for one of them later will fail this case.
         s.LendPrice = -1; s.ExchPrice = -2; s.CTStartNet = -30; s.CTEndNet = -5; s.Countdown[4] = -7;
         s.OpenEveryG = -1; s.EndAfterMin = -1; },
       [](const Settings& s) {
         return s.LendPrice == -1 && s.ExchPrice == -2 && s.CTStartNet == -30 && s.CTEndNet == -5 &&
                s.Countdown[4] == -7 && s.OpenEveryG == -1 && s.EndAfterMin == -1; }},
  };
  for (const Case& c : cases) {
    // A fresh record for each case keeps one case's change from leaking into the next.
    Settings s = DefaultSettings();
    c.set(s);
    normalize(s);
    // The name is printed on failure, because the line number is the same for the whole table.
    EXPECT_TRUE(c.ok(s)) << c.name;
  }
}

TEST(Settings, ValidPinMap) {
  struct Case {
    std::array<int64_t, 3> pm;
    bool ok;
  };
  // The order of the pins is free, so {4,3,0} is valid, and one used role is enough, as in
  // {0,0,5}. The failures cover a repeated pin, no pin at all, and values below 3 or above 5,
  // negatives included.
  for (const Case& c : {Case{{3, 4, 5}, true}, Case{{4, 3, 0}, true}, Case{{0, 0, 5}, true},
                        Case{{3, 3, 5}, false}, Case{{0, 0, 0}, false}, Case{{1, 4, 5}, false},
                        Case{{3, 4, 6}, false}, Case{{-3, 4, 5}, false}, Case{{5, 5, 0}, false}}) {
    EXPECT_EQ(validPinMap(c.pm), c.ok) << c.pm[0] << "," << c.pm[1] << "," << c.pm[2];
  }
}

TEST(Settings, ValidModelID) {
  struct Case {
    std::string s;
    bool ok;
  };
  // "m12345678901" has 12 characters and is the longest id accepted; one more digit is refused.
  // "m" alone lacks a digit, and the capital M fails because the prefix is case-sensitive.
  for (const Case& c : {Case{"", true}, Case{"m1", true}, Case{"m12345678901", true}, Case{"m", false},
                        Case{"x12", false}, Case{"m1a", false}, Case{"m123456789012", false},
                        Case{"M12", false}, Case{"m-1", false}}) {
    EXPECT_EQ(validModelID(c.s), c.ok) << c.s;
  }
}

TEST(Settings, JsonKeysInOrderAndRoundTrip) {
  Settings s = DefaultSettings();
  // The non-ASCII character and the angle brackets exercise string encoding; the brackets are
  // looked for in escaped form below.
  s.Name = "台<1>";
  s.Countdown[2] = 3;
  s.GcdStart[6] = true;
  s.PinMap = {4, 3, 0};
  s.LendPrice = 21.7;
  nlohmann::ordered_json j = s;
  auto it = j.begin();
  EXPECT_EQ(it.key(), "name");
  // imgDir comes last only because the setting table is empty here; a filled one would add
  // settingTable after it.
  EXPECT_EQ((--j.end()).key(), "imgDir");
  // One key for each call in eachField. Adding a field there means raising this number.
  EXPECT_EQ(j.size(), 47u);
  EXPECT_EQ(j["countdown"].size(), 17u);
  EXPECT_NE(jsonio::encode(j).find("\\u003c1\\u003e"), std::string::npos);

  Settings back;
  // Starting without colours means that the ones compared below can only have come from the
  // decoded text.
  back.MarkColor = {};
  EXPECT_EQ(jsonio::decodeText(jsonio::encode(j), back), "");
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(back)), jsonio::encode(j));
}

TEST(Settings, DecodeKeepsAbsentAndWronglyTypedKeys) {
  Settings s = DefaultSettings();
  // One wrong type, one good value, an array shorter than 17, and a key that no field has.
  std::string err = jsonio::decodeText(R"({"inPerGame":"four","gapMs":900,"countdown":[1,2],"zzz":1})", s);
  // The message has to name the offending key, so the user of decodeText can tell which value was
  // refused.
  EXPECT_NE(err.find("inPerGame"), std::string::npos);
  EXPECT_EQ(s.InPerGame, 3);
  // gapMs follows the bad key in the text, so this shows that decoding carries on after a type
  // error. 900 is stored as read, since normalize is not involved.
  EXPECT_EQ(s.GapMs, 900);
  EXPECT_EQ(s.Countdown[1], 2);
  // The array gave only two values; the classes after them stay at 0.
  EXPECT_EQ(s.Countdown[2], 0);
  EXPECT_EQ(s.TailMs, 2500);
}

}  // namespace
}  // namespace kvr
