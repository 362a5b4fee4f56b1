// The configuration of the core (file config.json in the data folder): port, machine count,
// console layout, ranking login and the four connection settings.
//
// Loading is forgiving (loadConfigText): keys missing from the file keep their defaults, a key of
// the wrong type keeps its default while the other keys are taken, a broken file changes nothing.
// The strict decoders (decodeFields) are for request bodies, where an error rejects the body.
//
// config.json holds the ranking login token, so it is only ever written owner-only (0600) through
// a temporary file that is flushed and renamed over the old one.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/machine_count.h"
#include "obs/config.h"
#include "rank/config.h"

namespace kvr {

namespace jsonio {
class Decoder;
}

inline constexpr int kDefaultHTTPPort = 8765;
inline constexpr const char* kDefaultConsoleLayout = "dodara風";
inline constexpr const char* kConfigFile = "config.json";

// How one machine reaches its counter board.
struct ConnCfg {
  std::string Port;       // serial device path
  bool Auto = true;       // connect at start
  bool Demo = false;      // fed by the simulator
  double DemoSpeed = 1;   // simulator speed factor
  bool BLE = false;       // reached through the browser's Bluetooth relay
  // The simulator plays this setting (1-based) of the example setting table; 0 = its usual odds.
  // Written beside demoSpeed, and only when not 0.
  int64_t DemoSetting = 0;
};

struct Config {
  int64_t HTTPPort = kDefaultHTTPPort;
  int64_t MachineCount = 1;
  bool OpenBrowser = true;
  std::string ConsoleLayout = kDefaultConsoleLayout;
  RankCfg Rank;
  std::array<ConnCfg, kMachines> Conns{};
  ObsCfg Obs;  // the streaming software's remote control (obs/config.h)
  // Some machine has counted something in this data folder once: the console's first-start
  // welcome is over for good (a new count later does not bring it back).
  bool Counted = false;
};

// The fastest simulator: faster ones grow the machine file by megabytes a minute and hold the lock
// for every request while it is written.
inline constexpr double kMaxDemoSpeed = 1000;

// A usable TCP port: 1...65535.
inline bool validPort(int64_t p) { return p >= 1 && p <= 65535; }

// The defaults, and the same after the load rules: a machine count outside 1...4 becomes 1, a port
// outside 1...65535 becomes 8765, a simulator speed above kMaxDemoSpeed becomes kMaxDemoSpeed, a
// demo setting the example table does not have becomes 0.
Config defaultConfig();
// 0, or a setting of the example setting table.
bool validDemoSetting(int64_t s);
void normalizeConfig(Config& c);

// Forgiving load onto c (usually the defaults): see the header comment. Entries of a "conns" array are
// decoded onto the current ones; entries it does not hold become all-zero (port "", every flag
// false, speed 0); surplus entries are ignored. Then normalizeConfig.
void loadConfigText(std::string_view text, Config& c);

// The file text: indented with two spaces, keys in the order of the records, no final line break.
std::string configText(const Config& c);

// Writes dir/config.json owner-only through a flushed temporary file. "" or the error text.
[[nodiscard]] std::string writeConfigFile(const std::string& dir, const Config& c);

void to_json(nlohmann::ordered_json& j, const ConnCfg& c);
void to_json(nlohmann::ordered_json& j, const Config& c);
void decodeFields(jsonio::Decoder& d, ConnCfg& c);
void decodeFields(jsonio::Decoder& d, Config& c);

}  // namespace kvr
