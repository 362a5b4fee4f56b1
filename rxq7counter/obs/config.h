// The streaming software's remote control as config.json keeps it: whether it is on, where its
// WebSocket server listens, its password, and the actions run on a machine's events.
//
//   {"enabled": true, "url": "ws://127.0.0.1:4455", "password": "...",
//    "actions": [{"on": "bigStart", "m": 0, "do": "scene", "scene": "BIG", "source": ""}]}
//
// The password is a secret: it lives only in config.json; every answer of the local API shows it
// as "" (obsCfgAnswer) and no log line names it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

namespace jsonio {
class Decoder;
}

inline constexpr const char* kDefaultObsUrl = "ws://127.0.0.1:4455";
// At most this many actions, and names (scene, source) of at most this many bytes.
inline constexpr size_t kMaxObsActions = 32;
inline constexpr size_t kMaxObsName = 256;
inline constexpr size_t kMaxObsUrl = 256;
inline constexpr size_t kMaxObsPassword = 256;

// One action: on an event (`On`) of machine `M` (0: any machine) do `Do`.
//   On: "bigStart", "regStart", "atStart", "bonusEnd" (the machine's phase changes),
//       "countStart", "countStop" (counting started or stopped by a command)
//   Do: "scene" (switch the program scene to Scene), "show" / "hide" (Source in Scene),
//       "replay" (save the replay buffer)
struct ObsAction {
  std::string On;
  int64_t M = 0;
  std::string Do;
  std::string Scene;
  std::string Source;
};

struct ObsCfg {
  bool Enabled = false;
  std::string Url = kDefaultObsUrl;
  std::string Password;  // never answered by the local API, never logged
  std::vector<ObsAction> Actions;
};

// Whether an event or action name is known.
bool knownObsEvent(std::string_view on);
bool knownObsDo(std::string_view what);

// "" when the action can be run, else the reason (Japanese, shown to the user).
std::string checkObsAction(const ObsAction& a);
// "" when the whole configuration can be stored, else the first reason.
std::string checkObsCfg(const ObsCfg& c);

// The configuration as answers show it: the password "", and whether one is stored.
nlohmann::ordered_json obsCfgAnswer(const ObsCfg& c);

void to_json(nlohmann::ordered_json& j, const ObsAction& a);
void to_json(nlohmann::ordered_json& j, const ObsCfg& c);
void decodeFields(jsonio::Decoder& d, ObsAction& a);
void decodeFields(jsonio::Decoder& d, ObsCfg& c);

}  // namespace kvr
