// The process log: one line on standard error per call, prefixed with the local date and time
// ("2026/10/18 22:30:05 "). Each line goes out in a single write, so lines from different tasks
// never interleave.
#pragma once

#include <string_view>

namespace kvr {

void plog(std::string_view line);

}  // namespace kvr
