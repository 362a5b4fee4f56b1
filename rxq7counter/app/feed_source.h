// The application as the event streams' passes read it (FeedSource, live/stream_pass.h): each
// slot's machine, change counter and connection, the statistics and info snapshots
// (app/snapshots.h). App holds one (App::feedSource); every call is made under the lock.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>

#include "base/app_lock.h"
#include "engine/stats.h"
#include "live/stream_pass.h"

namespace kvr {

struct App;

class AppFeedSource final : public FeedSource {
 public:
  explicit AppFeedSource(App& a) : a_(a) {}

  FeedMachine machineLocked(size_t i) override REQUIRES(appLock);
  Stats statsLocked(size_t i) override REQUIRES(appLock);
  nlohmann::json infoLocked() override REQUIRES(appLock);

 private:
  App& a_;
};

}  // namespace kvr
