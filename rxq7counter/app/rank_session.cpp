#include "app/rank_session.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/serial_loop.h"
#include "base/stop_sleep.h"
#include "base/timetext.h"
#include "base/utf8.h"
#include "link/conn.h"
#include "rank/register.h"
#include "rank/session.h"
#include "rank/server_url.h"
#include "rxq7auth/snapshot.h"

namespace kvr {

namespace {

using SteadyClock = RankIO::Clock;

// The login a worker began with: what it stores is dropped when the player changed the server or
// the login meanwhile (that change already cleared the slot's ranking state).
struct Login {
  std::string setting;
  std::string token;
};

bool sameLoginLocked(const App& a, const Login& l) REQUIRES(appLock) {
  return rankBaseURL(a.cfg.Rank.Server) == rankBaseURL(l.setting) && a.cfg.Rank.Token == l.token;
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string shown(std::string_view s) { return utf8::cutBytes(s, kRankTextMax); }

bool boardReady(const Conn& c) { return c.idConfirmed && c.pub.valid() && !c.SN.empty(); }

void dropSessionLocked(RankState& r) REQUIRES(appLock) {
  r.sess.reset();
  r.Active = false;
}

// A report (final or not) is due: never before 30 s after a failed attempt.
bool retryDue(const rankSess& s, SteadyClock::time_point now) {
  return !s.Failed || !s.LastReport || now - *s.LastReport >= kRankReportEvery;
}

}  // namespace

void rankFailLocked(App& a, Slot& s, const std::string& err, SteadyClock::time_point now) {
  RankState& r = s.rank();
  r.Err = shown(err);
  r.busy = false;
  if (r.sess) {
    r.sess->LastReport = now;
    r.sess->Failed = true;
  }
  wakeClientsLocked(a);
}

RankJob rankStepLocked(App& a, Slot& s, SteadyClock::time_point now) {
  RankState& r = s.rank();
  if (r.busy) return RankJob::None;
  if (r.holdUntil) {
    if (now < *r.holdUntil) return RankJob::None;
    r.holdUntil.reset();
  }
  const RankCfg& cfg = a.cfg.Rank;
  const bool loggedIn = cfg.Enabled && validToken(cfg.Token);
  const bool board = boardReady(s.conn());
  const bool eligible = loggedIn && board && s.St.Running;
  auto job = [&](RankJob j) {
    r.busy = true;
    return j;
  };

  if (eligible && !r.sess) return job(RankJob::Start);
  if (eligible) {
    const rankSess& ss = *r.sess;
    if (s.Set.PinMap != ss.PinMap || sessionModelKey(s.Set) != ss.ModelKey) {
      return retryDue(ss, now) ? job(RankJob::Final) : RankJob::None;
    }
    if (!ss.LastReport || now - *ss.LastReport >= kRankReportEvery) return job(RankJob::Report);
    return RankJob::None;
  }
  if (r.sess) {
    if (board && validToken(cfg.Token)) {
      return retryDue(*r.sess, now) ? job(RankJob::Final) : RankJob::None;
    }
    // The board is gone (or the login): nothing could be signed or sent.
    dropSessionLocked(r);
    wakeClientsLocked(a);
  }
  if (!loggedIn) r.Err.clear();
  return RankJob::None;
}

void rankTick(const std::shared_ptr<App>& a, const RankIO& io) {
  std::vector<std::pair<int, RankJob>> jobs;
  {
    AppLock lk(a->mu);
    const SteadyClock::time_point now = io.now();
    const int n = static_cast<int>(std::min<int64_t>(a->cfg.MachineCount, kMachines));
    for (int i = 0; i < n; i++) {
      RankJob j = rankStepLocked(*a, a->slot(i), now);
      if (j != RankJob::None) jobs.emplace_back(i, j);
    }
  }
  std::weak_ptr<App> w = a;
  for (const auto& job : jobs) {
    io.spawn([w, io, i = job.first, j = job.second] {
      if (j == RankJob::Start) {
        rankStart(w, io, i);
      } else {
        rankReport(w, io, i, j == RankJob::Final);
      }
    });
  }
}

void rankLoop(std::weak_ptr<App> w, RankIO io) {
  std::stop_token quit;
  {
    auto a = w.lock();
    if (!a) return;
    quit = a->quit.get_token();
  }
  while (!quit.stop_requested()) {
    {
      auto a = w.lock();
      if (!a) return;
      rankTick(a, io);
    }
    (void)sleepUnlessStopped(quit, kRankLoopEvery);  // the loop's condition sees the stop
  }
}

namespace {

// What a worker does on its slot once it is back under the lock.
using SlotWork = std::function<void(App&, Slot&, RankState&)>;

// A worker's return to its slot after working without the lock: takes the lock when the
// application is still there and not quitting, and runs work on slot i when what the worker began
// with still holds — the same login and, given one, the same session. When it no longer holds,
// the worker is done (busy cleared) and work does not run. True when work ran.
bool backToSlot(const std::weak_ptr<App>& w, int i, const Login& login,
                const std::optional<std::string>& sessionID, const SlotWork& work) {
  auto a = w.lock();
  if (!a || a->quit.stop_requested()) return false;
  AppLock lk(a->mu);
  Slot& s = a->slot(i);
  RankState& r = s.rank();
  const bool sameSession = !sessionID || (r.sess && r.sess->ID == *sessionID);
  if (!sameLoginLocked(*a, login) || !sameSession) {
    r.busy = false;
    return false;
  }
  work(*a, s, r);
  return true;
}

// A POST through the workers' outside world with its 200 answer decoded into ans (rankCallInto
// for io.call).
template <class Ans>
apiError postInto(const RankIO& io, const std::string& base, std::string_view path,
                  const std::string& token, const nlohmann::ordered_json& body, Ans& ans) {
  nlohmann::json j;
  apiError e = io.call(base, "POST", path, token, &body, &j);
  if (e.ok()) {
    if (std::string d = decodeAnswer(j, ans); !d.empty()) e = apiError{0, d};
  }
  return e;
}

// A session start the server accepted, stored in the slot's ranking state.
void openSessionLocked(Slot& s, RankState& r, const SessionStartAns& ans,
                       const SessionStartReq& req, const std::string& key) REQUIRES(appLock) {
  rankSess ss;
  ss.ID = ans.SessionID;
  ss.Nonce = ans.Nonce;
  ss.GamesStart = s.St.Games;
  ss.HistStart = static_cast<int64_t>(s.St.History.size());
  ss.PinMap = req.PinMap;
  ss.ModelKey = key;
  r.sess = std::move(ss);
  r.Model = shown(ans.Model);
  r.MName = shown(ans.ModelName);
  r.MRanks.reset();
  r.Active = true;
  r.Err.clear();
  s.changedLocked();
}

// What a report needs, copied from the slot and its session under the lock.
struct ReportWork {
  Login login;
  std::string sn, id, nonce, pending;
  P256Key pub;
  int64_t games = 0, hamari = 0;
};

// The copy for a report on slot i; none when the application is gone or quitting, or when the
// slot has no session (the worker is then done).
std::optional<ReportWork> reportWork(const std::weak_ptr<App>& w, int i) {
  auto a = w.lock();
  if (!a || a->quit.stop_requested()) return std::nullopt;
  AppLock lk(a->mu);
  Slot& s = a->slot(i);
  RankState& r = s.rank();
  if (!r.sess) {
    r.busy = false;
    return std::nullopt;
  }
  ReportWork rep;
  rep.games = sessionGames(*r.sess, s.St);
  rep.hamari = r.sess->Hamari;
  rep.login = Login{a->cfg.Rank.Server, a->cfg.Rank.Token};
  rep.sn = s.conn().SN;
  rep.pub = s.conn().pub;
  rep.id = r.sess->ID;
  rep.nonce = r.sess->Nonce;
  rep.pending = r.sess->Pending;
  return rep;
}

// A report that failed: the slot shows err and waits its turn; drop ends the session too.
void reportFailed(const std::weak_ptr<App>& w, const RankIO& io, int i, const ReportWork& rep,
                  const std::string& err, bool drop) {
  backToSlot(w, i, rep.login, rep.id, [&](App& a, Slot& s, RankState& r) REQUIRES(appLock) {
    if (drop) dropSessionLocked(r);
    rankFailLocked(a, s, err, io.now());
  });
}

// The board's snapshot over the session's nonce, taken only when the board's own key confirms
// it: the line to send, or the error to show.
Result<std::string> signedSnapshot(App& a, const RankIO& io, int i, const ReportWork& rep)
    EXCLUDES(appLock) {
  auto reply = io.device(a, a.slot(i), "#SIGN," + upper(rep.nonce), "$SCNT,", kDeviceSignTimeout);
  if (!reply.ok()) return reply;
  auto snap = parseSnapshot(reply.value);
  if (!snap.ok() || !rep.pub.valid() || !verifySnapshot(snap.value, rep.pub, rep.sn, rep.nonce)) {
    return Result<std::string>::fail(kRankSigFailed);
  }
  return Result<std::string>{snap.value.Line, ""};
}

// Makes sure rep carries a signed snapshot: the one still pending from an attempt the server did
// not take, else a new one from the board, kept with the session for the attempts after this
// one. False when the worker ends here (the failure shown, or the application or session gone).
bool snapshotReady(const std::weak_ptr<App>& w, const RankIO& io, int i, ReportWork& rep) {
  if (!rep.pending.empty()) return true;
  Result<std::string> snap;
  {
    auto a = w.lock();
    if (!a || a->quit.stop_requested()) return false;
    snap = signedSnapshot(*a, io, i, rep);
  }
  if (!snap.ok()) {
    reportFailed(w, io, i, rep, snap.err, false);
    return false;
  }
  rep.pending = snap.value;
  return backToSlot(w, i, rep.login, rep.id, [&](App&, Slot&, RankState& r) REQUIRES(appLock) {
    if (r.sess->Nonce == rep.nonce) r.sess->Pending = rep.pending;
  });
}

// A report's answer, stored in the slot's ranking state: the ranks and the next nonce; the
// session ends when the report was final, when the server ended it, or when the next nonce could
// never be signed.
void storeReportLocked(App& a, Slot& s, RankState& r, const ReportAns& ans, bool final,
                       const RankIO& io) REQUIRES(appLock) {
  const SteadyClock::time_point now = io.now();
  r.busy = false;
  r.Err.clear();
  if (ans.Restart) {
    dropSessionLocked(r);
    r.Err = shown(ans.Reason);
    wakeClientsLocked(a);
    return;
  }
  rankSess& ss = *r.sess;
  ss.LastReport = now;
  ss.Failed = false;
  ss.Pending.clear();
  const bool badNonce = !ans.Nonce.empty() && !validNonce(ans.Nonce);
  if (!ans.Nonce.empty() && !badNonce) ss.Nonce = ans.Nonce;
  r.LastOK = io.clockText();
  r.Ranks = ans.RankToday;
  r.MRanks = ans.RankModelToday;
  r.Session = ans.Session;
  r.Excluded = shown(ans.Excluded);
  if (final) {
    dropSessionLocked(r);
  } else if (badNonce) {
    // Never signed, never retried: the session ends, and the next start waits.
    dropSessionLocked(r);
    r.Err = kRankBadAnswer;
    r.holdUntil = now + kRankStartRetry;
  }
  s.changedLocked();
}

}  // namespace

void rankStart(std::weak_ptr<App> w, const RankIO& io, int i) {
  Login login;
  SessionStartReq req;
  std::string key;
  {
    auto a = w.lock();
    if (!a || a->quit.stop_requested()) return;
    AppLock lk(a->mu);
    Slot& s = a->slot(i);
    login = Login{a->cfg.Rank.Server, a->cfg.Rank.Token};
    req = SessionStartReq{s.conn().SN,       s.Set.Name,      s.Set.PinMap,
                          s.Set.RankModel,   s.Set.MakerName, s.Set.MachineName};
    key = sessionModelKey(s.Set);
  }

  // A start that failed: shown, and the next one no sooner than 20 s from now.
  auto failed = [&](const std::string& err) {
    backToSlot(w, i, login, std::nullopt, [&](App& a, Slot& s, RankState& r) REQUIRES(appLock) {
      dropSessionLocked(r);
      rankFailLocked(a, s, err, io.now());
      r.holdUntil = io.now() + kRankStartRetry;
    });
  };

  auto server = rankServer(login.setting);
  if (!server.ok()) return failed(server.err);
  nlohmann::ordered_json body = req;
  SessionStartAns ans;
  apiError e = postInto(io, server.value.base, "/api/v1/session/start", login.token, body, ans);
  // The nonce goes into a board command: anything but plain hex could make the board do more.
  if (e.ok() && (ans.SessionID.empty() || ans.SessionID.size() > kRankSessionIDMax ||
                 !validNonce(ans.Nonce))) {
    e = apiError{0, kRankBadAnswer};
  }
  if (!e.ok()) return failed(e.msg);

  const bool opened =
      backToSlot(w, i, login, std::nullopt, [&](App&, Slot& s, RankState& r) REQUIRES(appLock) {
        openSessionLocked(s, r, ans, req, key);
      });
  if (opened) rankReport(w, io, i, false);
}

void rankReport(std::weak_ptr<App> w, const RankIO& io, int i, bool final) {
  std::optional<ReportWork> rep = reportWork(w, i);
  if (!rep) return;
  auto server = rankServer(rep->login.setting);
  if (!server.ok()) return reportFailed(w, io, i, *rep, server.err, false);
  if (!snapshotReady(w, io, i, *rep)) return;

  ReportReq rq{rep->id, rep->pending, rep->games, rep->hamari, final};
  nlohmann::ordered_json body = rq;
  ReportAns ans;
  apiError e =
      postInto(io, server.value.base, "/api/v1/session/report", rep->login.token, body, ans);
  // 429 and a lost connection keep the session and its snapshot for the next attempt.
  if (!e.ok()) return reportFailed(w, io, i, *rep, e.msg, e.refusal() && e.code != 429);

  backToSlot(w, i, rep->login, rep->id, [&](App& a, Slot& s, RankState& r) REQUIRES(appLock) {
    storeReportLocked(a, s, r, ans, final, io);
  });
}

RankIO realRankIO() {
  RankIO io;
  io.call = [](const std::string& base, std::string_view method, std::string_view path,
               const std::string& token, const nlohmann::ordered_json* body, nlohmann::json* result) {
    return rankCall(base, method, path, token, body, result);
  };
  io.device = [](App& a, Slot& s, const std::string& command, const std::string& prefix,
                 std::chrono::milliseconds timeout) {
    return devRequest(a, s, command, prefix, timeout);
  };
  io.now = [] { return SteadyClock::now(); };
  io.clockText = [] { return localTimeText(wallClockMs(), TimeFmt::Clock); };
  io.spawn = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };
  return io;
}

}  // namespace kvr
