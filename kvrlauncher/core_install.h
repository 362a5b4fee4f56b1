// The core on disk: bin/KVR-core-<first 12 hex digits of the SHA-256 of its bytes>. A file under
// that name counts only when it is what its name promises — a regular file, mode 0755, whose
// bytes hash to those digits. Anything else there (a damaged copy of the right size, a truncated
// one, a file without execute permission) is written again through the atomic writer of base/,
// so the final name never holds a half-written core. Launchers started at the same moment take
// turns through a lock on the folder, so one never renames or removes what another is writing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace kvr::launcher {

inline constexpr const char* kCorePrefix = "KVR-core-";

// "KVR-core-" + the first 12 lower-case hex digits of the SHA-256 of the core's bytes.
std::string coreFileName(std::span<const uint8_t> core);

// True when path names a regular file of mode 0755 whose bytes give its own file name.
bool coreIntact(const std::string& path);

// Makes bin/<coreFileName(core)> the carried core unless an intact one is there, then removes
// every other KVR-core-* file of bin (older cores, left-over temporary files; errors are passed
// over). The value is the core's path, or why it could not be written.
Result<std::string> installCore(const std::string& bin, std::span<const uint8_t> core);

}  // namespace kvr::launcher
