// How many machines the core counts at once: machine numbers 1...kMachines, slots 0...kMachines-1.
#pragma once

namespace kvr {

inline constexpr int kMachines = 4;

}  // namespace kvr
