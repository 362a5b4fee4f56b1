// Placeholder statistics until the statistics module lands; it replaces this file.
#include "engine/machine.h"

namespace kvr {

kvr::Stats Machine::Stats() { return kvr::Stats{}; }
void Machine::fillBonusStats(Bonus&) const {}
std::string Machine::RecKey() const { return {}; }
int64_t Machine::RenDiff() { return 0; }
std::pair<int64_t, bool> Machine::settledRenDiff() const { return {0, false}; }
int64_t Machine::renRecord() const { return 0; }
void Machine::UpdateRecord() {}
void Machine::ClearRecord() {}

}  // namespace kvr
