// One identified connection to the streaming software: the Hello / Identify / Identified
// exchange with the password's authentication string, then requests with ids, each answered
// within its time-out. Used by one task at a time (the OBS task, app/obs_control.h).
//
//   auto s = ObsSession::connect(url, password, 5000);
//   if (!s.ok()) ... s.err (a wrong password: kObsWrongPassword) ...;
//   auto r = s.value->request("SetCurrentProgramScene", {{"sceneName", "BIG"}});
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "obs/websocket.h"
#include "obs/ws_url.h"

namespace kvr {

inline constexpr int kObsTimeoutMs = 5000;
inline constexpr const char* kObsWrongPassword = "OBS のパスワードが違います";
inline constexpr const char* kObsNeedsPassword =
    "OBS がパスワードを求めています（OBS 連携の設定で入れてください）";

class ObsSession {
 public:
  explicit ObsSession(std::shared_ptr<WsConn> ws) : ws_(std::move(ws)) {}

  // Opens, upgrades and identifies, within timeoutMs for each step; then asks the version.
  static Result<std::shared_ptr<ObsSession>> connect(const WsUrl& url, std::string_view password,
                                                     int timeoutMs = kObsTimeoutMs);

  // One request; its responseData, or the error (refused, no answer, connection lost).
  Result<nlohmann::json> request(std::string_view type,
                                 const nlohmann::json& data = nlohmann::json::object(),
                                 int timeoutMs = kObsTimeoutMs);

  // Waits up to ms for the connection to close or wake(); false once it is closed.
  bool idle(int ms);
  // Ends an idle() (or the wait of a request, which then goes on waiting). Any thread.
  void wake() { ws_->wake(); }
  void close() { ws_->close(1000); }
  bool closed() const { return closed_; }

  const std::string& obsVersion() const { return obsVersion_; }

 private:
  std::shared_ptr<WsConn> ws_;
  std::string obsVersion_;
  int64_t nextId_ = 1;
  bool closed_ = false;
};

}  // namespace kvr
