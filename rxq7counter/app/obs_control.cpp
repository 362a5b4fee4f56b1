/*
 * Runs one task that owns the connection to OBS and works through a queue filled by other threads.
 * The callers change the shared fields under mu_ and wake the task; connecting and running jobs
 * happen outside that lock. A generation number, raised with each configuration, tells the task
 * that its connection is out of date. Work that carries a reply answers a waiting caller, while
 * work without one leaves its failure in the status. When a connection ends, the task first marks
 * it as gone and then fails what is still queued.
 */
#include "app/obs_control.h"

#include <array>
#include <chrono>
#include <future>
#include <optional>

#include "base/plog.h"
#include "obs/actions.h"
#include "obs/ws_url.h"

namespace kvr {

namespace {

using json = nlohmann::json;

constexpr std::array<int, 5> kRetrySeconds = {1, 2, 5, 10, 30};
// Actions beyond this many waiting are dropped (an OBS that hangs must not grow the queue).
constexpr size_t kMaxQueued = 64;
constexpr const char* kNoReply = "OBS から応答がありません";
constexpr const char* kTooMany = "OBS 連携: 待ちのアクションが多すぎるため捨てました";
constexpr const char* kLogPrefix = "OBS 連携: ";

// Empty parts are left out: a hide with scene 配信 and source 演出 gives "bonusEnd → hide 配信 / 演出", a
// replay only "atStart → replay".
std::string describe(const ObsAction& a) {
  std::string s = a.On + " → " + a.Do;
  if (!a.Scene.empty()) s += " " + a.Scene;
  if (!a.Source.empty()) s += " / " + a.Source;
  return s;
}

}  // namespace

// Shared by the waiting caller and the queued work, so a result that comes after the caller gave
// up still has a place to go.
struct ObsReply {
  std::promise<Result<json>> done;
};

nlohmann::ordered_json obsStatusJson(const ObsStatus& s) {
  return nlohmann::ordered_json{{"connected", s.connected},
                                {"error", s.error},
                                {"obsVersion", s.obsVersion},
                                {"actionError", s.actionError}};
}

std::string obsEventOf(const std::string& kind) {
  if (kind == "big") return "bigStart";
  if (kind == "reg") return "regStart";
  if (kind == "ct") return "atStart";
  if (kind == "bonusEnd") return "bonusEnd";
  return "";
}

void ObsControl::configure(const ObsCfg& c) {
  MutexLock lk(mu_);
  cfg_ = c;
  // The task compares this number, not the settings, so storing an identical configuration also
  // makes it reconnect.
  gen_++;
  // Until the task has tried the new configuration nothing is known about it.
  status_ = ObsStatus{};
  // The task sleeps in one of two places: in the session while connected, on cv_ otherwise. Both
  // are woken.
  if (live_) live_->wake();
  cv_.notify_all();
}

void ObsControl::machineEvents(int m, const std::vector<Event>& evs) {
  for (const auto& e : evs) {
    std::string on = obsEventOf(e.Kind);
    if (!on.empty()) queueActions(on, m);
  }
}

void ObsControl::counting(int m, bool started) { queueActions(started ? "countStart" : "countStop", m); }

void ObsControl::queueActions(const std::string& on, int m) {
  MutexLock lk(mu_);
  if (!cfg_.Enabled) return;
  for (const auto& a : cfg_.Actions) {
    // M 0 matches any machine; an action with M 2 is skipped for machine 1.
    if (a.On != on || (a.M != 0 && a.M != m)) continue;
    if (!status_.connected) {
      // The action is reported and dropped, not kept, so a later connection does not play out old
      // events.
      status_.actionError = kObsNotConnected + std::string("（") + describe(a) + "）";
      plog(std::string(kLogPrefix) + status_.actionError);
      continue;
    }
    // The action is captured by value, because cfg_ may be replaced before the task gets to it.
    push(Work{describe(a), [a](ObsSession& s) -> Result<json> {
                std::string err = runObsAction(s, a);
                if (!err.empty()) return Result<json>::fail(err);
                return Result<json>{json::object(), ""};
              },
              nullptr});
  }
}

void ObsControl::push(Work w) {
  if (queue_.size() >= kMaxQueued) {
    plog(kTooMany);
    return;
  }
  queue_.push_back(std::move(w));
  if (live_) live_->wake();
  cv_.notify_all();
}

std::string ObsControl::testAction(const ObsAction& a, int waitMs) {
  return call(
             [a](ObsSession& s) -> Result<json> {
               std::string err = runObsAction(s, a);
               if (!err.empty()) return Result<json>::fail(err);
               return Result<json>{json::object(), ""};
             },
             waitMs)
      .err;
}

Result<json> ObsControl::call(Job job, int waitMs) {
  auto reply = std::make_shared<ObsReply>();
  auto answer = reply->done.get_future();
  {
    MutexLock lk(mu_);
    // Checked and queued under one lock, so the connection cannot be marked as gone in between and
    // leave this job behind after the queue was emptied.
    if (!status_.connected) return Result<json>::fail(kObsNotConnected);
    push(Work{"", std::move(job), reply});
  }
  // Waits without mu_, which the task needs to take the job. A timeout ends only the waiting: the
  // job stays queued or running, and its late result is ignored.
  if (answer.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready)
    return Result<json>::fail(kNoReply);
  return answer.get();
}

ObsStatus ObsControl::status() const {
  MutexLock lk(mu_);
  return status_;
}

std::string ObsControl::url() const {
  MutexLock lk(mu_);
  return cfg_.Url;
}

// Called without mu_, once for each piece of work taken off the queue; a promise accepts only one
// value.
void ObsControl::finish(Work& w, Result<json> r) {
  if (w.reply) {
    w.reply->done.set_value(std::move(r));
    return;
  }
  MutexLock lk(mu_);
  if (r.ok()) {
    status_.actionError.clear();
  } else {
    status_.actionError = r.err + "（" + w.label + "）";
    plog(std::string(kLogPrefix) + status_.actionError);
  }
}

void ObsControl::dropQueued(const std::string& why) {
  std::deque<Work> dropped;
  {
    MutexLock lk(mu_);
    // The queue is emptied in one step and its work finished after the lock is released, since
    // finish takes mu_ itself.
    dropped.swap(queue_);
  }
  for (auto& w : dropped) finish(w, Result<json>::fail(why));
}

void ObsControl::setDisconnected(const std::string& error) {
  MutexLock lk(mu_);
  live_.reset();
  status_.connected = false;
  status_.error = error;
  status_.obsVersion.clear();
}

void ObsControl::serve(ObsSession& s, uint64_t gen, const std::stop_token& st) {
  for (;;) {
    std::optional<Work> w;
    {
      MutexLock lk(mu_);
      // Looked at before each job, so work still queued when the configuration changes does not
      // run on the old connection; run fails it afterwards.
      if (gen_ != gen || st.stop_requested()) return;
      if (!queue_.empty()) {
        w.emplace(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    if (w) {
      // The job runs without mu_, so others can queue work and read the status while OBS is slow
      // to answer.
      finish(*w, w->fn(s));
      if (s.closed()) return;
      continue;
    }
    if (!s.idle(60 * 1000)) return;
  }
}

void ObsControl::run(std::stop_token st) {
  // The waits on cv_ take the stop token themselves, but a session that is idling has to be woken
  // by hand. The callback locks mu_ on the thread that requests the stop, so that thread must not
  // hold it.
  std::stop_callback onStop(st, [this] {
    MutexLock lk(mu_);
    if (live_) live_->wake();
    cv_.notify_all();
  });
  size_t failures = 0;
  std::string lastLogged;
  uint64_t triedGen = 0;
  while (!st.stop_requested()) {
    ObsCfg cfg;
    uint64_t gen;
    {
      MutexLock lk(mu_);
      cfg = cfg_;
      gen = gen_;
    }
    if (gen != triedGen) {  // a new configuration starts with the shortest wait and says its error
      failures = 0;
      lastLogged.clear();
      triedGen = gen;
    }
    auto changed = [&]() REQUIRES(mu_) { return gen_ != gen; };
    if (!cfg.Enabled) {
      // This order matters here and below: once connected is false nothing new is queued, so the
      // emptying that follows leaves no work behind.
      setDisconnected("");
      dropQueued(kObsNotConnected);
      MutexLock lk(mu_);
      cv_.wait(lk, st, changed);
      continue;
    }
    auto url = parseWsUrl(cfg.Url);
    auto s = url.ok() ? ObsSession::connect(url.value, cfg.Password)
                      : Result<std::shared_ptr<ObsSession>>::fail(url.err);
    if (!s.ok()) {
      setDisconnected(s.err);
      dropQueued(kObsNotConnected);
      // An error that repeats on each retry is logged once, until it changes, a connection
      // succeeds or a new configuration arrives.
      if (s.err != lastLogged) plog(std::string(kLogPrefix) + s.err);
      lastLogged = s.err;
      // The first failure waits 1 s, the second 2 s, the fifth and later ones 30 s. A new
      // configuration or a stop cuts the wait short.
      auto wait = std::chrono::seconds(kRetrySeconds[std::min(failures, kRetrySeconds.size() - 1)]);
      failures++;
      MutexLock lk(mu_);
      cv_.wait_for(lk, st, wait, changed);
      continue;
    }
    failures = 0;
    lastLogged.clear();
    {
      MutexLock lk(mu_);
      // Set together with connected, so whoever may queue work also finds a session to wake.
      live_ = s.value;
      status_.connected = true;
      status_.error.clear();
      status_.obsVersion = s.value->obsVersion();
    }
    plog(std::string(kLogPrefix) + "接続しました（OBS " + s.value->obsVersion() + "）");
    serve(*s.value, gen, st);
    // Asked before our own close, to tell a connection that broke from one given up for a stop or
    // a new configuration, which leaves no error.
    bool lost = s.value->closed();
    if (!lost) s.value->close();
    setDisconnected(lost ? "OBS との接続が切れました" : "");
    if (lost) plog(std::string(kLogPrefix) + "接続が切れました");
    dropQueued(kObsNotConnected);
  }
}

}  // namespace kvr
