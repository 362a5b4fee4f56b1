// A sleep that a stop ends at once: how the core's tasks wait between steps.
//
//   while (sleepUnlessStopped(st, 250ms)) tick();   // ends promptly when st is stopped
//
// It waits on a condition variable with the stop token; the lock that wait needs guards nothing
// (there is no shared data, only the wait), so it is the sleep's own and never seen outside.
#pragma once

#include <chrono>
#include <stop_token>

namespace kvr {

// Sleeps for d; true when the whole time passed, false as soon as st is stopped (at once when it
// is stopped already).
bool sleepUnlessStopped(std::stop_token st, std::chrono::nanoseconds d);

}  // namespace kvr
