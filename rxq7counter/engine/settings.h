// One machine's settings: the record, its defaults, the clamps every record passes before use,
// and its JSON form (keys in declaration order).
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/setting_table.h"

namespace kvr {

namespace jsonio {
class Decoder;
}

// Number of payout classes: 0..15 medals, and 16 for 16 or more.
inline constexpr int kClasses = 17;

// What the game countdown is called when its name is left empty.
inline constexpr std::string_view kDefaultGcdName = "32G";

struct Settings {
  std::string Name;
  std::string MachineName;
  std::string MakerName;
  std::string RankModel;
  std::string GameMode = "auto";  // "auto" or "fixed"
  int64_t InPerGame = 3;
  int64_t GapMs = 1500;
  int64_t RenG = 100;
  double LendPrice = 20.0;
  double ExchPrice = 20.0;
  std::string GainMode = "net";  // "net" or "out"
  int64_t TailMs = 2500;
  bool IgnoreRegInBig = true;
  bool CTEnable = false;
  bool ATSignal = true;
  std::string CTName = "AT";
  int64_t CTWindow = 10;
  int64_t CTStartNet = 30;
  int64_t CTEndNet = 0;
  std::array<int64_t, kClasses> Countdown{};
  std::array<bool, kClasses> Mark{};
  std::array<std::string, kClasses> MarkColor{};
  bool GcdEnable = false;
  std::string GcdName{kDefaultGcdName};  // "" is kept; gcdTitle() shows the default then
  int64_t GcdGames = 32;
  std::array<bool, kClasses> GcdStart{};
  std::array<bool, kClasses> GcdLamp{};
  bool GcdRestart = true;
  bool GcdClearBonus = true;
  std::array<std::string, kClasses> PayoutImg{};
  std::array<int64_t, 3> PinMap{3, 4, 5};  // device pin of the REG, BIG and AT roles; 0 = unused
  bool AlarmBonus = true;
  bool AlarmCountdown = true;
  bool OpenFirst = false;
  bool OpenEvery = false;
  int64_t OpenEveryG = 100;
  bool EndOnStop = false;
  bool EndAfter = false;
  int64_t EndAfterMin = 60;
  std::string SeDir;
  bool SeG = false;
  int64_t SeGN = 100;
  bool SeRen = false;
  int64_t SeRenN = 5;
  bool SeMin = false;
  int64_t SeMinN = 30;
  std::string ImgDir;
  SettingTable Table;  // "settingTable", left out of the JSON when empty
};

// The default mark colour of each payout class.
const std::array<std::string, kClasses>& defaultMarkColors();

Settings DefaultSettings();

// The game countdown's name as shown: its name, or kDefaultGcdName when that is empty.
std::string gcdTitle(const Settings& s);

// Clamps a record in place to values the engine and the pages can use.
void normalize(Settings& s);

// True when at least one role is used and every used role names a distinct pin 3, 4 or 5.
bool validPinMap(const std::array<int64_t, 3>& pm);

// True for "" and for "m" followed by 1..11 decimal digits.
bool validModelID(std::string_view s);

void to_json(nlohmann::ordered_json& j, const Settings& s);
void decodeFields(jsonio::Decoder& d, Settings& s);

}  // namespace kvr
