// The ranking login as config.json keeps it: the server, the login token and the player's profile
// that a registration sends. The configuration file (app/config.h) holds one.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace kvr {

namespace jsonio {
class Decoder;
}

struct Links {
  std::string Stream;
  std::string X;
  std::string Instagram;
  std::string TikTok;
  std::string YouTube;
};

// The ranking login (used by the ranking client).
struct RankCfg {
  bool Enabled = false;
  std::string Server;
  std::string Token;  // the login token: never answered by the local API, never logged
  std::string Nickname;
  int64_t Pref = 0;
  std::string Team;
  kvr::Links Links;
};

void to_json(nlohmann::ordered_json& j, const Links& l);
void to_json(nlohmann::ordered_json& j, const RankCfg& r);
void decodeFields(jsonio::Decoder& d, Links& l);
void decodeFields(jsonio::Decoder& d, RankCfg& r);

}  // namespace kvr
