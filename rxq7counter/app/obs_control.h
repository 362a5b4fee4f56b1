// The streaming software's remote control as the application runs it: one task (run) that holds
// the connection — connects and identifies, reconnects after 1, 2, 5, 10, 30 s — and carries out,
// one after another, the actions queued by the machines' events and the requests of the endpoints.
//
// The task never takes the application lock and nothing waits for it under that lock: the
// machines' announcements only queue work (machineEvents, counting — a few string copies under
// this object's own lock), so a slow or silent OBS never delays counting or any other endpoint.
// Events of a load, a reset, an undo or the start-up are never offered: only the engine's phase
// changes (big, reg, ct, bonusEnd) and the start and stop commands reach here.
//
//   a.obs.configure(a.cfg.Obs);                        // after the configuration is stored
//   std::thread([&a] { a.obs.run(a.quit.get_token()); }).detach();
//   a.obs.machineEvents(1, events);                    // from App::machineChanged
//   auto scenes = a.obs.call([](ObsSession& s) { ... }, 8000);   // an endpoint's request
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/result.h"
#include "engine/state.h"
#include "obs/config.h"
#include "obs/session.h"

namespace kvr {

struct ObsReply;

inline constexpr const char* kObsNotConnected = "OBS に接続していません";

struct ObsStatus {
  bool connected = false;
  std::string error;        // why it is not connected ("" when it is, or when it is off)
  std::string obsVersion;   // of the connected OBS
  std::string actionError;  // the last failed action ("" once one succeeds)
};

nlohmann::ordered_json obsStatusJson(const ObsStatus& s);

// The event name of an engine event kind ("big" → "bigStart", …), "" for the others.
std::string obsEventOf(const std::string& kind);

class ObsControl {
 public:
  using Job = std::function<Result<nlohmann::json>(ObsSession&)>;

  // A new configuration: the task drops its connection and starts again with it.
  void configure(const ObsCfg& c);
  // Queues the actions of machine m (1…4) for the engine events among evs.
  void machineEvents(int m, const std::vector<Event>& evs);
  // Queues the actions of counting started (countStart) or stopped (countStop) by a command.
  void counting(int m, bool started);
  // Runs one action now, without an event; "" or the error.
  std::string testAction(const ObsAction& a, int waitMs);
  // Runs job on the task with the session and waits at most waitMs for its result;
  // kObsNotConnected at once when there is no connection.
  Result<nlohmann::json> call(Job job, int waitMs);

  ObsStatus status() const;
  // The URL of the configuration ("" when it cannot be read).
  std::string url() const;

  // The task; returns when st is stopped.
  void run(std::stop_token st);

 private:
  struct Work {
    std::string label;  // for the log, never holding the password
    Job fn;
    std::shared_ptr<ObsReply> reply;  // none for an event's action
  };
  void queueActions(const std::string& on, int m);
  void push(Work w) REQUIRES(mu_);
  void serve(ObsSession& s, uint64_t gen, const std::stop_token& st);
  void finish(Work& w, Result<nlohmann::json> r);
  void dropQueued(const std::string& why) EXCLUDES(mu_);
  void setDisconnected(const std::string& error);

  mutable Mutex mu_;
  std::condition_variable_any cv_;
  ObsCfg cfg_ GUARDED_BY(mu_);
  uint64_t gen_ GUARDED_BY(mu_) = 0;
  ObsStatus status_ GUARDED_BY(mu_);
  std::deque<Work> queue_ GUARDED_BY(mu_);
  std::shared_ptr<ObsSession> live_ GUARDED_BY(mu_);
};

}  // namespace kvr
