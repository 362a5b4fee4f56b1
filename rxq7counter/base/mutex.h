// The core's secondary locks: a mutex the thread-safety analysis sees, and its scoped lock.
//
// Every lock besides the application lock (base/app_lock.h) is a Mutex, and every field it
// guards names it, so clang checks each access (base/thread_safety.h):
//
//   class Cache {
//     Mutex mu_;
//     std::condition_variable_any changed_;
//     std::map<std::string, Entry> map_ GUARDED_BY(mu_);
//     void dropOldest() REQUIRES(mu_);  // a helper that needs mu_ held
//   };
//   { MutexLock lk(mu_); map_[key] = e; }
//   // waits go through the same lock; a predicate says what it reads under it
//   { MutexLock lk(mu_); changed_.wait(lk, [&]() REQUIRES(mu_) { return map_.contains(key); }); }
//   // released for a slow step inside the scope, and taken again: the analysis follows
//   lk.unlock(); fetch(); lk.lock();
//
// A function that needs a secondary lock held says so with REQUIRES(thatMutex) and a name of its
// own; the suffix "Locked" means the application lock and nothing else.
#pragma once

#include <mutex>

#include "base/thread_safety.h"

namespace kvr {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // std::mutex itself carries no annotations: these two are where the analysis takes our word.
  void lock() ACQUIRE() NO_THREAD_SAFETY_ANALYSIS { m_.lock(); }
  void unlock() RELEASE() NO_THREAD_SAFETY_ANALYSIS { m_.unlock(); }

 private:
  std::mutex m_;
};

// Holds a Mutex for a scope. It is also the lock a std::condition_variable_any waits with (the
// wait releases it and takes it again; to the analysis the mutex stays held across the wait), and
// unlock()/lock() release and retake it inside the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& m) ACQUIRE(m) NO_THREAD_SAFETY_ANALYSIS : m_(m) { m_.lock(); }
  ~MutexLock() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
    if (held_) m_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() ACQUIRE() NO_THREAD_SAFETY_ANALYSIS {
    m_.lock();
    held_ = true;
  }
  void unlock() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
    held_ = false;
    m_.unlock();
  }

 private:
  Mutex& m_;
  bool held_ = true;
};

}  // namespace kvr
