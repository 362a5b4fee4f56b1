// Ranking sessions: for every configured machine that counts while the player is registered, a
// session on the server, a signed counter snapshot reported every 30 s, a final report when the
// machine stops (or changes pins or model), and the ranks of each answer in the machine's
// statistics.
//
//   std::thread([w = app.weak_from_this()] { rankLoop(w, realRankIO()); }).detach();  // Run
//
// The loop visits slots 1...MachineCount once a second under the application lock and decides,
// per slot, through rankStepLocked (a function of the slot's state and the time, nothing else);
// the work it decides runs on a worker of its own with the lock released, one worker per slot at
// a time (RankState::busy). Workers hold the application weakly, take the lock only to copy and
// to store, never across a request to the server or the board, and stop at quit.
//
// Everything a worker does to the outside world goes through a RankIO: the server exchange, the
// board request, the clocks and how a worker is started. Tests put stand-ins there and drive the
// loop with rankTick and a hand-moved clock.
//
// Texts from the server that reach the board are checked first (rank/session.h: validNonce): a
// nonce is 2 to 16 hex digits, an even count. A session start answering another nonce fails as a
// start; a report answering one ends the session (the next start waits as after a failed start).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/app_lock.h"
#include "base/result.h"
#include "rank/protocol.h"

namespace kvr {

struct App;
class Slot;

inline constexpr std::chrono::seconds kRankLoopEvery{1};
inline constexpr std::chrono::seconds kRankReportEvery{30};
inline constexpr std::chrono::seconds kRankStartRetry{20};
inline constexpr size_t kRankTextMax = 512;   // server texts kept for the screen, in bytes
inline constexpr size_t kRankSessionIDMax = 256;

// The outside world of the ranking workers.
struct RankIO {
  using Clock = std::chrono::steady_clock;
  std::function<apiError(const std::string& base, std::string_view method, std::string_view path,
                         const std::string& token, const nlohmann::ordered_json* body,
                         nlohmann::json* result)>
      call;  // rankCall
  std::function<Result<std::string>(App& a, Slot& s, const std::string& command,
                                    const std::string& prefix, std::chrono::milliseconds timeout)>
      device;  // devRequest
  std::function<Clock::time_point()> now;  // the loop's clock
  std::function<std::string()> clockText;  // local "hh:mm:ss" for lastOK
  std::function<void(std::function<void()>)> spawn;  // starts a worker
};

// rankCall, devRequest, the steady and the local clock, detached threads.
RankIO realRankIO();

enum class RankJob { None, Start, Report, Final };

// One slot's step of the loop at time now: what its worker is to do (busy is then set), or None.
// Drops a session whose board is gone or whose login went (no request), and clears the slot's
// error while ranking is off.
RankJob rankStepLocked(App& a, Slot& s, RankIO::Clock::time_point now) REQUIRES(appLock);

// One pass of the loop: the step of every configured slot, and the workers it decided started
// through io.spawn after the lock is released.
void rankTick(const std::shared_ptr<App>& a, const RankIO& io) EXCLUDES(appLock);

// The loop: rankTick once a second until the application's quit signal (or the application is
// gone).
void rankLoop(std::weak_ptr<App> w, RankIO io) EXCLUDES(appLock);

// The workers. rankStart opens a session and reports at once; rankReport sends a snapshot
// (final: and ends the session). Both clear busy when they end.
void rankStart(std::weak_ptr<App> w, const RankIO& io, int slot) EXCLUDES(appLock);
void rankReport(std::weak_ptr<App> w, const RankIO& io, int slot, bool final) EXCLUDES(appLock);
// Their failure step: the slot shows err, its worker is done, and an open session's next attempt
// waits 30 s from now.
void rankFailLocked(App& a, Slot& s, const std::string& err, RankIO::Clock::time_point now)
    REQUIRES(appLock);

}  // namespace kvr
