// The two snapshots of the whole application every page reads: a machine's statistics with the
// application's fields filled in (connection, port, ranking), and the info object (version,
// connections, ports, data folder, layout versions). /api/info and /api/state answer them, the
// event streams send them (through app/feed_source.h), the CSV export writes the statistics.
//
//   { AppLock lk(a.mu); Stats st = statsLocked(a, a.slot(0)); nlohmann::json j = infoLocked(a); }
#pragma once

#include <nlohmann/json.hpp>

#include "base/app_lock.h"
#include "engine/stats.h"

namespace kvr {

struct App;
class Slot;

// The statistics snapshot of a slot's machine with the application's fields filled in. Locked.
Stats statsLocked(App& a, Slot& s) REQUIRES(appLock);

// The info object (keys sorted, so equal infos encode to equal texts). Locked.
nlohmann::json infoLocked(App& a) REQUIRES(appLock);

}  // namespace kvr
