// The attributes clang's thread-safety analysis checks locks by, for every lock of the core: the
// application lock (base/app_lock.h) and the secondary locks (base/mutex.h).
//
//   Mutex mu_;                                   // a capability: the analysis tracks it
//   std::string name_ GUARDED_BY(mu_);           // read or written only with mu_ held
//   void renameHeld(std::string n) REQUIRES(mu_);  // called only with mu_ held
//   void refresh() EXCLUDES(mu_);                // takes mu_ itself: never called holding it
//
// The sanitizer tree (clang) builds the core with -Wthread-safety -Werror; under g++ the
// attributes are empty.
#pragma once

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
