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
// The sanitizer tree (clang) builds the core with -Wthread-safety -Werror; under g++ the
// attributes are empty.
#pragma once

#include <mutex>

#if defined(__clang__)
#define KVR_TSA(x) __attribute__((x))
#else
#define KVR_TSA(x)
#endif

#define CAPABILITY(x) KVR_TSA(capability(x))
#define SCOPED_CAPABILITY KVR_TSA(scoped_lockable)
#define GUARDED_BY(x) KVR_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) KVR_TSA(pt_guarded_by(x))
#define REQUIRES(...) KVR_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KVR_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KVR_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KVR_TSA(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS KVR_TSA(no_thread_safety_analysis)

namespace kvr {

// The capability of the application lock (a name only: never defined, never used at run time).
struct CAPABILITY("mutex") AppLockName {};
extern AppLockName appLock;

// The application lock itself.
class CAPABILITY("mutex") AppMutex {
 public:
  // std::mutex itself carries no annotations: these two are where the analysis takes our word.
  void lock() ACQUIRE(appLock) NO_THREAD_SAFETY_ANALYSIS { m_.lock(); }
  void unlock() RELEASE(appLock) NO_THREAD_SAFETY_ANALYSIS { m_.unlock(); }

 private:
  std::mutex m_;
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
