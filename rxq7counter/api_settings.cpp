// /api/settings: one machine's settings; a POST changes them.
#include "api_settings.h"

#include "engine/machine.h"
#include "jsonio.h"

namespace kvr {

std::string updateSettingsLocked(Machine& m, std::string_view body) {
  Settings s = m.Set;
  std::string err = jsonio::decodeText(body, s);
  if (!err.empty()) return err;
  normalize(s);
  bool countdownChanged = s.Countdown != m.Set.Countdown;
  m.Set = std::move(s);
  if (countdownChanged) m.applyCountdown();
  m.Dirty = true;
  return "";
}

}  // namespace kvr
