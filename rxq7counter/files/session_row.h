// What the archive keeps of a session besides its record: the summary row of a machine's settings
// and state, and the forms the history answers take (JSON rows, lifetime figures, CSV).
//
//   SessionRow r = sessionRowOf(slot.Set, slot.St, slot.number(), 0);  // under the lock
//   nlohmann::ordered_json j = r;                                    // a row of /api/history
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/settings.h"
#include "engine/state.h"
#include "files/history_db.h"

namespace kvr {

// A session id's start: the id is the start's epoch ms times ten plus the machine number.
inline int64_t sessionStartOf(int64_t id) { return id / 10; }

// The summary of a record (st.Session its id). ct counts the periods the board's AT input
// reported when the machine counts by it, at those the engine estimated otherwise.
SessionRow sessionRowOf(const Settings& set, const State& st, int machine, int64_t endedMs);

// The local date YYYY-MM-DD of an epoch-ms instant.
std::string localDateOf(int64_t ms);
// True for a real calendar date written YYYY-MM-DD (years 2000...2999).
bool validDate(std::string_view d);

void to_json(nlohmann::ordered_json& j, const SessionRow& r);
// A model's lifetime figures with their 1/x (BIG, REG, BIG+REG and each payout class).
void to_json(nlohmann::ordered_json& j, const ModelTotals& t);

// The export: byte-order mark, header, one row per session.
std::string sessionsCsv(const std::vector<SessionRow>& rows);

}  // namespace kvr
