// The ranking state of one machine slot: what /api/rank/status shows of it, the open session on
// the server and the busy flag of its worker. Self-contained: it names no App field, so it can
// live wherever the slot's other state lives; every function takes the RankState it works on.
//
// Guarded by the application lock like everything else of the slot.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "rank/config.h"
#include "base/app_lock.h"
#include "engine/stats.h"
#include "rank/protocol.h"

namespace kvr {

// An open counting session on the server.
struct rankSess {
  std::string ID;
  std::string Nonce;    // hex text of the current snapshot nonce
  std::string Pending;  // a signed snapshot line obtained but not yet delivered
  int64_t GamesStart = 0;
  int64_t HistStart = 0;
  int64_t Hamari = 0;
  std::optional<std::chrono::steady_clock::time_point> LastReport;  // last attempt, good or bad
  bool Failed = false;  // the last attempt failed: even a final report waits its 30 s
  std::array<int64_t, 3> PinMap{};
  std::string ModelKey;  // rankModel "|" makerName "|" machineName at the start
};

struct RankState {
  bool Active = false;              // a session is open on the server
  std::string Err;                  // last error or server message; "" when none
  std::string LastOK;               // hh:mm:ss of the last successful report
  std::optional<RankMap> Ranks;     // today's national ranks (rankToday)
  std::optional<nlohmann::json> Session;  // the server's session object, as it came
  std::string Excluded;
  std::string Model;                // model id assigned at session start
  std::string MName;                // its name
  std::optional<RankMap> MRanks;    // today's ranks among the same model (rankModelToday)
  std::optional<rankSess> sess;     // not shown
  bool busy = false;                // a worker for this slot runs (not shown)
  // After a failed start (or a nonce that cannot be signed) the slot counts as busy until then.
  std::optional<std::chrono::steady_clock::time_point> holdUntil;
};

// {"active","err","lastOK","ranks","session","excluded","model","modelName","modelRanks"};
// absent maps and session are null.
void to_json(nlohmann::ordered_json& j, const RankState& s);

// Forgets everything of the slot (session included) except the busy flag, which belongs to a
// worker that may still be running and clears it itself.
void clearRankState(RankState& s);

// Fills the ranking fields of a statistics snapshot: while ranking is enabled, the national ranks
// ("diff", "games", "bonus", "hamari"; missing keys 0) and the per-model ranks in that order with
// the model's name. Otherwise they stay 0 and empty. Locked (reads the slot's state).
void rankStatsLocked(const RankCfg& cfg, const RankState& s, Stats& st) REQUIRES(appLock);

}  // namespace kvr
