// Whole-file writes that never leave a half-written file under the final name: the bytes go to
// "<path>.tmp" in the same folder (created with the given mode from its first byte), are flushed
// to disk, and the temporary file is renamed over the target.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace kvr {

// Returns "" on success or the error text; on failure the target is untouched and the temporary
// file is removed.
[[nodiscard]] std::string writeFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0644);

// Reads a whole file; err is set when it cannot be read. maxBytes bounds what is accepted.
std::string readFile(const std::string& path, std::string& err, size_t maxBytes = 256u << 20);

}  // namespace kvr
