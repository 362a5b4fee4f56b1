// The engine's notion of time: a function giving epoch milliseconds. The application installs the
// wall clock, the demo simulator its sped-up clock, tests a manual one.
#pragma once

#include <cstdint>
#include <functional>

namespace kvr {

using Clock = std::function<int64_t()>;

}  // namespace kvr
