// The first count of a data folder: once any machine has counted games or medals, the
// configuration records it (Config::Counted), and the console stops offering its first-start
// welcome. Checked on every tick; after the first time it costs one flag test.
#pragma once

#include "base/app_lock.h"

namespace kvr {

struct App;

// Sets and stores Config::Counted when it is unset and some machine has counted. True when it
// was set now (the caller wakes the streams so the pages hear of it).
bool noteFirstCountLocked(App& a) REQUIRES(appLock);

}  // namespace kvr
