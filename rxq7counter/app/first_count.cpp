#include "app/first_count.h"

#include "app/app.h"
#include "app/slot.h"

namespace kvr {

bool noteFirstCountLocked(App& a) {
  if (a.cfg.Counted) return false;
  bool counted = false;
  for (auto& s : a.slots) counted = counted || s->St.Games > 0 || s->St.In > 0 || s->St.Out > 0;
  if (!counted) return false;
  a.cfg.Counted = true;
  // A failed write is logged by saveConfig; the flag holds for this run and goes out with the
  // next configuration write.
  (void)saveConfig(a);
  return true;
}

}  // namespace kvr
