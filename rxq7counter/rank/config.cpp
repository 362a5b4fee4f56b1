/*
 * Reads and writes the ranking login as JSON. The decodeFields overloads bind each key to a member
 * and the to_json overloads write the same keys, with "links" as a nested object that has its own
 * pair. A key must be spelled alike in both directions, or a saved value is not read back.
 */
#include "rank/config.h"

#include "base/jsonio.h"

namespace kvr {

using jsonio::Decoder;

void decodeFields(Decoder& d, Links& l) {
  d.field("stream", l.Stream)
      .field("x", l.X)
      .field("instagram", l.Instagram)
      .field("tiktok", l.TikTok)
      .field("youtube", l.YouTube);
}

void decodeFields(Decoder& d, RankCfg& r) {
  d.field("enabled", r.Enabled)
      .field("server", r.Server)
      .field("token", r.Token)
      .field("nickname", r.Nickname)
      .field("pref", r.Pref)
      .field("team", r.Team)
      .field("links", r.Links);
}

void to_json(nlohmann::ordered_json& j, const Links& l) {
  j = nlohmann::ordered_json::object();
  j["stream"] = l.Stream;
  j["x"] = l.X;
  j["instagram"] = l.Instagram;
  j["tiktok"] = l.TikTok;
  j["youtube"] = l.YouTube;
}

void to_json(nlohmann::ordered_json& j, const RankCfg& r) {
  j = nlohmann::ordered_json::object();
  j["enabled"] = r.Enabled;
  j["server"] = r.Server;
  j["token"] = r.Token;
  j["nickname"] = r.Nickname;
  j["pref"] = r.Pref;
  j["team"] = r.Team;
  j["links"] = r.Links;
}

}  // namespace kvr
