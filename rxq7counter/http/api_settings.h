// Changing one machine's settings from a request body, apart from the HTTP endpoint.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

struct Machine;

// Decodes body (a complete or partial settings object) onto a copy of the machine's settings,
// normalises the copy and installs it. When the configured countdowns changed, every class's
// countdown left restarts from its new value; otherwise the countdowns left are kept. Marks the
// machine dirty. On a decoding error returns its text and leaves the machine as it was.
// The caller holds the application lock and announces the change.
std::string updateSettingsLocked(Machine& m, std::string_view body);

}  // namespace kvr
