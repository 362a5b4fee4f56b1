// The first count of a data folder: once any machine has counted games or medals, the
// configuration records it (Config::Counted), and the console stops offering its first-start
// welcome. Checked on every tick; after the first time it costs one flag test.
#pragma once

#include "base/app_lock.h"

namespace kvr {

struct App;

// True when some machine has counted games or medals now.
bool anyCountedLocked(App& a) REQUIRES(appLock);

// True while the console's first-start welcome is due: nothing was ever counted here (a folder
// from before the flag existed, with counts in it, is not welcomed while the flag waits for the
// next tick).
bool welcomeDueLocked(App& a) REQUIRES(appLock);

// Sets and stores Config::Counted when it is unset and some machine has counted. True when it
// was set now (the caller wakes the streams so the pages hear of it).
bool noteFirstCountLocked(App& a) REQUIRES(appLock);

}  // namespace kvr
