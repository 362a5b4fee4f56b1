/*
 * Supplies the default settings, forces a record into usable ranges and maps it to and from JSON.
 * One field list drives both JSON directions, so a key written by to_json is the key decodeFields
 * reads. Decoding does no range checks of its own, so normalize has to run on a decoded record
 * before its values are used. normalize takes its replacements from DefaultSettings and leaves
 * pins and model ids to the two validators.
 */
#include "engine/settings.h"

#include "base/jsonio.h"
#include "base/names.h"

namespace kvr {

// Indexed by payout class. The table is built on the first call and lives until the program ends,
// so the returned reference stays valid.
const std::array<std::string, kClasses>& defaultMarkColors() {
  static const std::array<std::string, kClasses> colors = {
      "#888888", "#ff8800", "#ff33cc", "#3366ff", "#ff33cc", "#22aa22", "#ff8800", "#8844ff", "#00aaaa",
      "#aa5500", "#5555ff", "#aa00aa", "#e6c800", "#00aa55", "#aa0055", "#0088ff", "#444444"};
  return colors;
}

Settings DefaultSettings() {
  Settings s;
  // The member initialiser leaves the colours empty, so a plain Settings differs from this result
  // in MarkColor alone.
  s.MarkColor = defaultMarkColors();
  return s;
}

bool validPinMap(const std::array<int64_t, 3>& pm) {
  bool used = false;
  for (size_t i = 0; i < pm.size(); i++) {
    // An unused role skips the range and duplicate checks, so {4,3,0} passes. {0,0,0} leaves used
    // false and fails at the end.
    if (pm[i] == 0) continue;
    used = true;
    if (pm[i] < 3 || pm[i] > 5) return false;
    // Comparing with earlier roles is enough to find each pair: {5,5,0} fails at i = 1, k = 0.
    for (size_t k = 0; k < i; k++) {
      if (pm[k] == pm[i]) return false;
    }
  }
  return used;
}

bool validModelID(std::string_view s) {
  if (s.empty()) return true;
  // The length counts the leading m, so 2 to 12 characters leave 1 to 11 digits. Testing the size
  // first also keeps s[0] in bounds.
  if (s.size() < 2 || s.size() > 12 || s[0] != 'm') return false;
  for (size_t i = 1; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

std::string gcdTitle(const Settings& s) { return s.GcdName.empty() ? std::string(kDefaultGcdName) : s.GcdName; }

void normalize(Settings& s) {
  const Settings def = DefaultSettings();
  if (s.GameMode != "fixed") s.GameMode = "auto";
  // An out-of-range number goes back to its default, not to the nearest bound: 11 becomes 3, not
  // 10.
  if (s.InPerGame < 1 || s.InPerGame > 10) s.InPerGame = def.InPerGame;
  if (s.GapMs < 200) s.GapMs = def.GapMs;
  // Zero is a legal value here and for TailMs; only negatives are replaced.
  if (s.RenG < 0) s.RenG = def.RenG;
  if (s.GainMode != "out") s.GainMode = "net";
  if (s.TailMs < 0) s.TailMs = def.TailMs;
  if (s.CTName.empty()) s.CTName = "CT";  // deliberately not the default "AT"
  if (s.CTWindow < 2) s.CTWindow = def.CTWindow;
  if (s.GcdGames < 1 || s.GcdGames > 9999) s.GcdGames = def.GcdGames;
  // One bad role replaces the whole map, since mixing in single default pins could create
  // duplicates.
  if (!validPinMap(s.PinMap)) s.PinMap = def.PinMap;
  if (!validModelID(s.RankModel)) s.RankModel.clear();
  s.SeDir = safeSubDir(s.SeDir);
  s.ImgDir = safeSubDir(s.ImgDir);
  if (s.SeGN <= 0) s.SeGN = def.SeGN;
  if (s.SeRenN <= 0) s.SeRenN = def.SeRenN;
  if (s.SeMinN <= 0) s.SeMinN = def.SeMinN;
  for (int i = 0; i < kClasses; i++) {
    if (!s.PayoutImg[i].empty() && !safeImgPath(s.PayoutImg[i])) s.PayoutImg[i].clear();
    // Only an empty colour is filled in; other text, such as "red", is kept unchecked.
    if (s.MarkColor[i].empty()) s.MarkColor[i] = def.MarkColor[i];
  }
}

// One list of the fields and their keys serves both directions.
template <class S, class F>
static void eachField(S& s, F&& f) {
  // The order of these calls is the key order in the JSON. S is const when encoding and mutable
  // when decoding. Table is handled by the two callers because it is left out when empty.
  f("name", s.Name);
  f("machineName", s.MachineName);
  f("makerName", s.MakerName);
  f("rankModel", s.RankModel);
  f("gameMode", s.GameMode);
  f("inPerGame", s.InPerGame);
  f("gapMs", s.GapMs);
  f("renG", s.RenG);
  f("lendPrice", s.LendPrice);
  f("exchPrice", s.ExchPrice);
  f("gainMode", s.GainMode);
  f("tailMs", s.TailMs);
  f("ignoreRegInBig", s.IgnoreRegInBig);
  f("ctEnable", s.CTEnable);
  f("atSignal", s.ATSignal);
  f("ctName", s.CTName);
  f("ctWindow", s.CTWindow);
  f("ctStartNet", s.CTStartNet);
  f("ctEndNet", s.CTEndNet);
  f("countdown", s.Countdown);
  f("mark", s.Mark);
  f("markColor", s.MarkColor);
  f("gcdEnable", s.GcdEnable);
  f("gcdName", s.GcdName);
  f("gcdGames", s.GcdGames);
  f("gcdStart", s.GcdStart);
  f("gcdLamp", s.GcdLamp);
  f("gcdRestart", s.GcdRestart);
  f("gcdClearBonus", s.GcdClearBonus);
  f("payoutImg", s.PayoutImg);
  f("pinMap", s.PinMap);
  f("alarmBonus", s.AlarmBonus);
  f("alarmCountdown", s.AlarmCountdown);
  f("openFirst", s.OpenFirst);
  f("openEvery", s.OpenEvery);
  f("openEveryG", s.OpenEveryG);
  f("endOnStop", s.EndOnStop);
  f("endAfter", s.EndAfter);
  f("endAfterMin", s.EndAfterMin);
  f("seDir", s.SeDir);
  f("seG", s.SeG);
  f("seGN", s.SeGN);
  f("seRen", s.SeRen);
  f("seRenN", s.SeRenN);
  f("seMin", s.SeMin);
  f("seMinN", s.SeMinN);
  f("imgDir", s.ImgDir);
}

void to_json(nlohmann::ordered_json& j, const Settings& s) {
  j = nlohmann::ordered_json::object();
  eachField(s, [&](const char* key, const auto& v) { j[key] = v; });
  if (!s.Table.empty()) j["settingTable"] = s.Table;
}

void decodeFields(jsonio::Decoder& d, Settings& s) {
  eachField(s, [&](const char* key, auto& v) { d.field(key, v); });
  decodeSettingTable(d, "settingTable", s.Table);
}

}  // namespace kvr
