/*
 * Waits on a private condition variable until the time is up or the token is stopped.
 */
#include "base/stop_sleep.h"

#include <condition_variable>

#include "base/mutex.h"

namespace kvr {

bool sleepUnlessStopped(std::stop_token st, std::chrono::nanoseconds d) {
  Mutex m;
  std::condition_variable_any cv;
  MutexLock lk(m);
  // The predicate is never true, so a spurious wakeup resumes the wait.
  cv.wait_for(lk, st, d, [] { return false; });
  return !st.stop_requested();
}

}  // namespace kvr
