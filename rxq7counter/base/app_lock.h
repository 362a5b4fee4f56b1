// The application lock and the names clang's thread-safety analysis checks it by.
//
// There is one application lock per application (App::mu). Everything it guards, and every
// function that must be called holding it, names the same capability, `appLock`, whatever object
// the lock is reached through (a.mu, app->mu, c.app.mu): so the analysis sees one lock, as the
// program has one. `appLock` is only a name for the analysis; nothing reads or writes it.
//
//   struct App { AppMutex mu; Config cfg GUARDED_BY(appLock); };
//   void saveLocked(App& a) REQUIRES(appLock);
//   { AppLock lk(a.mu); saveLocked(a); }
//   auto f = [&]() REQUIRES(appLock) { return statsLocked(a, s); };  // a lambda run under it
//
// The attributes are those of base/thread_safety.h, and the lock underneath is a base/mutex.h
// Mutex; what differs is the one capability name.
#pragma once

#include "base/mutex.h"

namespace kvr {

// The capability of the application lock (a name only: never defined, never used at run time).
struct CAPABILITY("mutex") AppLockName {};
extern AppLockName appLock;

// The application lock itself.
class CAPABILITY("mutex") AppMutex {
 public:
  // The Mutex underneath is a capability of its own; these two tell the analysis that taking it
  // is taking appLock.
  void lock() ACQUIRE(appLock) NO_THREAD_SAFETY_ANALYSIS { m_.lock(); }
  void unlock() RELEASE(appLock) NO_THREAD_SAFETY_ANALYSIS { m_.unlock(); }

 private:
  Mutex m_;
};

// Holds the application lock for a scope.
class SCOPED_CAPABILITY AppLock {
 public:
  explicit AppLock(AppMutex& m) ACQUIRE(appLock) : m_(m) { m_.lock(); }
  ~AppLock() RELEASE() { m_.unlock(); }
  AppLock(const AppLock&) = delete;
  AppLock& operator=(const AppLock&) = delete;

 private:
  AppMutex& m_;
};

}  // namespace kvr
