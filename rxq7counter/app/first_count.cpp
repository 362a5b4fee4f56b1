#include "app/first_count.h"

#include "app/app.h"
#include "app/slot.h"

namespace kvr {

bool anyCountedLocked(App& a) {
  for (auto& s : a.slots) {
    if (s->St.Games > 0 || s->St.In > 0 || s->St.Out > 0) return true;
  }
  return false;
}

bool welcomeDueLocked(App& a) { return !a.cfg.Counted && !anyCountedLocked(a); }

bool noteFirstCountLocked(App& a) {
  if (a.cfg.Counted || !anyCountedLocked(a)) return false;
  a.cfg.Counted = true;
  // A failed write is logged by saveConfig; the flag holds for this run and goes out with the
  // next configuration write.
  (void)saveConfig(a);
  return true;
}

}  // namespace kvr
