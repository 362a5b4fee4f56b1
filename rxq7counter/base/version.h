// The product's name and version, as the banner, /api/info, the single-instance check and every
// machine file show them.
#pragma once

namespace kvr {

inline constexpr const char* kAppVersion = "2.0.51";
inline constexpr const char* kAppName = "KORVAN LIVE COUNTER";

}  // namespace kvr
