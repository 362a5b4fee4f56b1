/*
 * Writes the ranking state as JSON, resets it and copies its ranks into the statistics.
 */
#include "rank/state.h"

namespace kvr {

namespace {

nlohmann::ordered_json mapJSON(const std::optional<RankMap>& m) {
  // No map gives null and an empty map {}, so a reader can tell the two apart.
  if (!m) return nullptr;
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [k, v] : *m) j[k] = v;
  return j;
}

// An absent key reads as 0, the same as a stored 0.
int64_t rankOf(const RankMap& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const RankState& s) {
  j = nlohmann::ordered_json::object();
  j["active"] = s.Active;
  j["err"] = s.Err;
  j["lastOK"] = s.LastOK;
  j["ranks"] = mapJSON(s.Ranks);
  j["session"] = s.Session ? nlohmann::ordered_json(*s.Session) : nlohmann::ordered_json(nullptr);
  j["excluded"] = s.Excluded;
  j["model"] = s.Model;
  j["modelName"] = s.MName;
  j["modelRanks"] = mapJSON(s.MRanks);
}

void clearRankState(RankState& s) {
  // busy must outlive the reset; assigning a fresh RankState alone would put it back to its
  // default.
  bool busy = s.busy;
  s = RankState{};
  s.busy = busy;
}

void rankStatsLocked(const RankCfg& cfg, const RankState& s, Stats& st) {
  // With ranking off, st keeps what the caller put in; the same holds below for a map that is not
  // set.
  if (!cfg.Enabled) return;
  if (s.Ranks) {
    st.RankDiff = rankOf(*s.Ranks, "diff");
    st.RankGames = rankOf(*s.Ranks, "games");
    st.RankBonus = rankOf(*s.Ranks, "bonus");
    st.RankHamari = rankOf(*s.Ranks, "hamari");
  }
  if (s.MRanks) {
    st.RankModel = {rankOf(*s.MRanks, "diff"), rankOf(*s.MRanks, "games"),
                    rankOf(*s.MRanks, "bonus"), rankOf(*s.MRanks, "hamari")};
    st.RankModelName = s.MName;
  }
}

}  // namespace kvr
