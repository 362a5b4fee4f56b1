/*
 * Checks, encodes and decodes the remote-control settings. A check gives the first reason it
 * finds: checkObsCfg looks at the URL, the password's length and the number of actions, then hands
 * the actions to checkObsAction in order. to_json writes the stored form with the real password,
 * and obsCfgAnswer starts from that form and blanks it, so an answer must be built with the
 * latter.
 */
#include "obs/config.h"

#include <array>

#include "base/jsonio.h"
#include "base/utf8.h"
#include "obs/ws_url.h"

namespace kvr {

namespace {

constexpr std::array<std::string_view, 6> kEvents = {"bigStart", "regStart",   "atStart",
                                                     "bonusEnd", "countStart", "countStop"};
constexpr std::array<std::string_view, 4> kDos = {"scene", "show", "hide", "replay"};

constexpr const char* kBadOn = "OBS 連携: 不明なきっかけです: ";
constexpr const char* kBadDo = "OBS 連携: 不明な動作です: ";
constexpr const char* kBadMachine = "OBS 連携: 台の番号は 0〜4 です";
constexpr const char* kNeedScene = "OBS 連携: シーン名を入れてください";
constexpr const char* kNeedSource = "OBS 連携: ソース名を入れてください";
constexpr const char* kLongName = "OBS 連携: 名前が長すぎます（256 バイトまで）";
constexpr const char* kBadName = "OBS 連携: 名前に使えない文字があります";
constexpr const char* kTooMany = "OBS 連携: アクションは 32 個までです";
constexpr const char* kLongPassword = "OBS 連携: パスワードが長すぎます";

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& names, std::string_view s) {
  for (auto n : names)
    if (n == s) return true;
  return false;
}

std::string checkName(const std::string& s) {
  if (s.size() > kMaxObsName) return kLongName;
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    char32_t cp = utf8::decode(s, i, len);
    // U+FFFD can be a real character or the sign of a failed decode. The real one takes three
    // bytes in UTF-8, so only another length marks broken bytes. Control characters and DEL are
    // refused too.
    if ((cp == 0xFFFD && len != 3) || cp < 0x20 || cp == 0x7f) return kBadName;
    i += len;
  }
  return "";
}

}  // namespace

bool knownObsEvent(std::string_view on) { return oneOf(kEvents, on); }
bool knownObsDo(std::string_view what) { return oneOf(kDos, what); }

std::string checkObsAction(const ObsAction& a) {
  if (!knownObsEvent(a.On)) return kBadOn + a.On.substr(0, 40);
  if (!knownObsDo(a.Do)) return kBadDo + a.Do.substr(0, 40);
  if (a.M < 0 || a.M > 4) return kBadMachine;
  // Both names are checked even when the action does not use them, since the whole action is
  // stored. After that, "replay" needs neither name, "scene" needs only Scene, and "show" and
  // "hide" need both.
  if (std::string e = checkName(a.Scene); !e.empty()) return e;
  if (std::string e = checkName(a.Source); !e.empty()) return e;
  if (a.Do != "replay" && a.Scene.empty()) return kNeedScene;
  if ((a.Do == "show" || a.Do == "hide") && a.Source.empty()) return kNeedSource;
  return "";
}

std::string checkObsCfg(const ObsCfg& c) {
  // The URL must parse even when Enabled is false.
  if (auto u = parseWsUrl(c.Url); !u.ok()) return u.err;
  if (c.Password.size() > kMaxObsPassword) return kLongPassword;
  if (c.Actions.size() > kMaxObsActions) return kTooMany;
  for (const auto& a : c.Actions)
    if (std::string e = checkObsAction(a); !e.empty()) return e;
  return "";
}

nlohmann::ordered_json obsCfgAnswer(const ObsCfg& c) {
  nlohmann::ordered_json j = c;
  // The conversion above copied the real password into j, so it is overwritten before j is
  // returned. The flag is taken from c, because j no longer tells.
  j["password"] = "";
  j["hasPassword"] = !c.Password.empty();
  return j;
}

void to_json(nlohmann::ordered_json& j, const ObsAction& a) {
  j = nlohmann::ordered_json{{"on", a.On}, {"m", a.M},         {"do", a.Do},
                             {"scene", a.Scene}, {"source", a.Source}};
}

void to_json(nlohmann::ordered_json& j, const ObsCfg& c) {
  j = nlohmann::ordered_json{
      {"enabled", c.Enabled}, {"url", c.Url}, {"password", c.Password}, {"actions", c.Actions}};
}

// The keys must stay the same as in to_json, or a stored field would not be read back.
void decodeFields(jsonio::Decoder& d, ObsAction& a) {
  d.field("on", a.On).field("m", a.M).field("do", a.Do).field("scene", a.Scene);
  d.field("source", a.Source);
}

void decodeFields(jsonio::Decoder& d, ObsCfg& c) {
  d.field("enabled", c.Enabled).field("url", c.Url).field("password", c.Password);
  d.field("actions", c.Actions);
}

}  // namespace kvr
