// Changing the application configuration from a request body, apart from the HTTP endpoint.
#pragma once

#include <string>
#include <string_view>

#include "app/config.h"

namespace kvr {

// Applies a configuration request body onto cfg (a copy the caller installs on success):
//   m + conn      machine m's (1...4) connection settings replaced whole: keys absent from conn
//                 become false, empty or 0, a speed of 0 or less becomes 1 and one above
//                 kMaxDemoSpeed becomes kMaxDemoSpeed, a demo setting the example table
//                 does not have becomes 0; ignored for another m;
//   machineCount  taken when 1...4;
//   consoleLayout taken when not empty;
//   httpPort      taken when a usable port (1...65535), for the next start;
//   reconnect     with a taken conn: reconnectIdx becomes machine m's index (else -1).
// A body that does not decode (not JSON, not an object, a key of the wrong type) returns the
// decoder's error and leaves cfg as it was.
[[nodiscard]] std::string applyConfigBody(std::string_view body, Config& cfg, int& reconnectIdx);

// The configuration as the API answers it: the ranking token blanked.
nlohmann::ordered_json configAnswer(const Config& cfg);

}  // namespace kvr
