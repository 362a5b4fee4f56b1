// What the list of saved tallies shows of a tally's counts (files/tally_index.h): games, BIG and
// REG counts, the medal difference as the statistics show it, and the name the settings carry
// (the machine name, or the data name when no machine name is set).
//
//   TallySummary now = tallySummaryOf(slot.Set, slot.St);   // under the application lock
//   auto read = summarizeTallyText(fileText);               // no lock: a file's text
#pragma once

#include <string_view>

#include "base/result.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "files/tally_index.h"

namespace kvr {

using tallies::TallySummary;

// The summary of a machine's settings and state.
TallySummary tallySummaryOf(const Settings& set, const State& st);
// The summary of a machine file's text, decoded as /api/load would; its decoder's error else.
Result<TallySummary> summarizeTallyText(std::string_view text);

}  // namespace kvr
