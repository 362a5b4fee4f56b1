/*
 * Turns the text of config.json into a Config and back. Loading parses the text, lets one lenient
 * function per record read onto the values already in c, and finishes with normalizeConfig, which
 * replaces what is out of range. The lenient connection loader shares its field list with the
 * strict decodeFields and differs in not looking at the decoder's errors. Writing goes through the
 * to_json overloads, whose order of assignment is the order of keys in the file.
 */
#include "app/config.h"

#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "obs/ws_url.h"
#include "engine/setting_example.h"

namespace kvr {

using jsonio::Decoder;
using jsonio::Json;

Config defaultConfig() { return Config{}; }

bool validDemoSetting(int64_t s) {
  // The upper bound is inclusive because settings count from 1: with six names 0...6 pass and 7
  // does not.
  return s >= 0 && s <= static_cast<int64_t>(exampleSettingTable().Names.size());
}

void normalizeConfig(Config& c) {
  if (c.MachineCount < 1 || c.MachineCount > kMachines) c.MachineCount = 1;
  if (!validPort(c.HTTPPort)) c.HTTPPort = kDefaultHTTPPort;
  for (auto& cc : c.Conns) {
    // Capped rather than reset: 1e12 becomes 1000, while 0 stays 0, the value loadConfigText gives
    // to entries the file lacks.
    if (cc.DemoSpeed > kMaxDemoSpeed) cc.DemoSpeed = kMaxDemoSpeed;
    if (!validDemoSetting(cc.DemoSetting)) cc.DemoSetting = 0;
  }
}

void decodeFields(Decoder& d, ConnCfg& c) {
  d.field("port", c.Port)
      .field("auto", c.Auto)
      .field("demo", c.Demo)
      .field("demoSpeed", c.DemoSpeed)
      .field("demoSetting", c.DemoSetting)
      .field("ble", c.BLE);
}

void decodeFields(Decoder& d, Config& c) {
  // "counted" has no field here, so decoding through this function never changes c.Counted;
  // loadConfigText reads it itself.
  d.field("httpPort", c.HTTPPort)
      .field("machineCount", c.MachineCount)
      .field("openBrowser", c.OpenBrowser)
      .field("consoleLayout", c.ConsoleLayout)
      .field("rank", c.Rank)
      .field("conns", c.Conns)
      .field("obs", c.Obs);
}

namespace {

// Each key on its own: a wrongly typed key keeps its value, the others are taken.
void lenientConn(const Json& j, ConnCfg& c) {
  Decoder d(j);
  decodeFields(d, c);
}

void lenientRank(const Json& j, RankCfg& r) {
  Decoder d(j);
  d.field("enabled", r.Enabled)
      .field("server", r.Server)
      .field("token", r.Token)
      .field("nickname", r.Nickname)
      .field("pref", r.Pref)
      .field("team", r.Team);
  if (j.is_object()) {
    // The links get a decoder of their own, so one wrongly typed link costs just that link. A
    // "links" that is not an object leaves the current ones.
    auto it = j.find("links");
    if (it != j.end() && it->is_object()) {
      Decoder ld(*it);
      decodeFields(ld, r.Links);
    }
  }
}

// The OBS record key by key; actions that could not be run are dropped, a URL that is not ws://
// falls back to the default.
void lenientObs(const Json& j, ObsCfg& o) {
  Decoder d(j);
  d.field("enabled", o.Enabled).field("url", o.Url).field("password", o.Password);
  if (auto it = j.find("actions"); it != j.end() && it->is_array()) {
    // A list in the file replaces the current one, so an empty array clears it; without an array
    // the current actions stay.
    o.Actions.clear();
    for (const auto& e : *it) {
      ObsAction a;
      if (!e.is_object() || !jsonio::decodeInto(e, a).empty() || !checkObsAction(a).empty()) continue;
      // Counted after the checks, so dropped actions do not use up places.
      if (o.Actions.size() < kMaxObsActions) o.Actions.push_back(a);
    }
  }
  if (!parseWsUrl(o.Url).ok()) o.Url = kDefaultObsUrl;
  // Emptied, not cut short: a shortened password would simply be a wrong one.
  if (o.Password.size() > kMaxObsPassword) o.Password.clear();
}

}  // namespace

void loadConfigText(std::string_view text, Config& c) {
  auto parsed = jsonio::parse(text);
  // Returns before normalizeConfig too, so c stays exactly as it was passed in.
  if (!parsed.ok() || !parsed.value.is_object()) return;
  const Json& j = parsed.value;
  Decoder d(j);
  d.field("httpPort", c.HTTPPort)
      .field("machineCount", c.MachineCount)
      .field("openBrowser", c.OpenBrowser)
      .field("consoleLayout", c.ConsoleLayout)
      .field("counted", c.Counted);
  if (auto it = j.find("rank"); it != j.end() && it->is_object()) lenientRank(*it, c.Rank);
  if (auto it = j.find("obs"); it != j.end() && it->is_object()) lenientObs(*it, c.Obs);
  if (auto it = j.find("conns"); it != j.end() && it->is_array()) {
    // Entries present in the file are decoded onto the current ones; entries it lacks are zeroed.
    for (size_t i = 0; i < c.Conns.size(); i++) {
      if (i >= it->size()) {
        // Positional, in member order: Port, Auto, Demo, DemoSpeed, BLE. DemoSetting comes last
        // and keeps its 0; a member added before it would shift these values.
        c.Conns[i] = ConnCfg{"", false, false, 0, false};
      } else if ((*it)[i].is_object()) {
        lenientConn((*it)[i], c.Conns[i]);
      }
    }
  }
  // Has to come last, since the fields above are stored without a range check.
  normalizeConfig(c);
}

void to_json(nlohmann::ordered_json& j, const ConnCfg& c) {
  j = nlohmann::ordered_json::object();
  j["port"] = c.Port;
  j["auto"] = c.Auto;
  j["demo"] = c.Demo;
  j["demoSpeed"] = c.DemoSpeed;
  // Leaving out 0 loses nothing, as a missing key loads as the default 0.
  if (c.DemoSetting != 0) j["demoSetting"] = c.DemoSetting;
  j["ble"] = c.BLE;
}

void to_json(nlohmann::ordered_json& j, const Config& c) {
  j = nlohmann::ordered_json::object();
  j["httpPort"] = c.HTTPPort;
  j["machineCount"] = c.MachineCount;
  j["openBrowser"] = c.OpenBrowser;
  j["consoleLayout"] = c.ConsoleLayout;
  j["rank"] = c.Rank;
  j["conns"] = c.Conns;
  j["obs"] = c.Obs;
  j["counted"] = c.Counted;
}

std::string configText(const Config& c) {
  nlohmann::ordered_json j = c;
  // With the replace handler a byte that is not valid UTF-8 becomes U+FFFD; the default handler
  // would throw, and the configuration could not be saved.
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string writeConfigFile(const std::string& dir, const Config& c) {
  return writeFileAtomic(dir + "/" + kConfigFile, configText(c), 0600);
}

}  // namespace kvr
