#include "app/feed_source.h"

#include "app/app.h"
#include "app/snapshots.h"
#include "link/conn.h"

namespace kvr {

FeedMachine AppFeedSource::machineLocked(size_t i) {
  const Slot& s = a_.slot(static_cast<int>(i));
  const Conn& c = s.conn();
  return FeedMachine{s.machine(), s.ver(), c.Status, c.Err, c.SN, c.Serial, c.BLE, c.shownLineMs};
}

// The free snapshots of app/snapshots.h, named the same as the members that forward to them.
Stats AppFeedSource::statsLocked(size_t i) {
  return kvr::statsLocked(a_, a_.slot(static_cast<int>(i)));
}

nlohmann::json AppFeedSource::infoLocked() { return kvr::infoLocked(a_); }

}  // namespace kvr
