/*
 * Takes a connection through the opening exchange, then sends requests and waits for the answer
 * that carries the same id. A wait for a message fixes its deadline once, and each receive gets
 * only what is left, so wakes and unrelated messages cannot prolong it. A failed send or a lost
 * connection sets closed_ for good, and later requests then fail at once. The id counter and
 * closed_ have no lock, so calls other than wake() must not overlap.
 */
#include "obs/session.h"

#include <chrono>

#include "obs/protocol.h"

namespace kvr {

namespace {

constexpr const char* kNoHello = "OBS から応答がありません（WebSocket サーバーの設定を確かめてください）";
constexpr const char* kNotIdentified = "OBS が接続を受け付けませんでした";
constexpr const char* kNoAnswer = "OBS から応答がありません: ";
constexpr const char* kRefused = "OBS が要求を断りました: ";
constexpr const char* kLost = "OBS との接続が切れました";

using Clock = std::chrono::steady_clock;

// Clamped at 0 and cut to whole milliseconds: with 0.6 ms left this gives 0, which nextMessage
// treats as the deadline having passed.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The next message within the deadline (wakes are passed over); the error otherwise.
Result<std::string> nextMessage(WsConn& ws, Clock::time_point deadline, const char* silent,
                                int* closeCode = nullptr) {
  // A wake matches none of the cases below, so the loop goes round again with the remaining time.
  for (;;) {
    int left = msLeft(deadline);
    if (left == 0) return Result<std::string>::fail(silent);
    WsReceived r = ws.receive(left);
    if (r.kind == WsReceived::message) return Result<std::string>{std::move(r.text), ""};
    if (r.kind == WsReceived::closed) {
      // Written only on a close, so a caller that starts it at 0 can tell a time-out from a close
      // code.
      if (closeCode) *closeCode = r.closeCode;
      return Result<std::string>::fail(kLost);
    }
    if (r.kind == WsReceived::timeout) return Result<std::string>::fail(silent);
  }
}

}  // namespace

Result<std::shared_ptr<ObsSession>> ObsSession::connect(const WsUrl& url, std::string_view password,
                                                         int timeoutMs) {
  using R = Result<std::shared_ptr<ObsSession>>;
  // The time-out applies to each wait, not to the whole call. With 5000 ms, opening, Hello,
  // sending Identify, Identified, and the sending and answering of GetVersion can add up to about
  // 30 s.
  auto ws = openWebSocket(url, kObsSubprotocol, timeoutMs);
  if (!ws.ok()) return R::fail(ws.err);
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto hello = nextMessage(*ws.value, deadline, kNoHello);
  if (!hello.ok()) return R::fail(hello.err);
  auto h = readHello(hello.value);
  if (!h.ok()) return R::fail(h.err);
  if (std::string e = ws.value->send(identifyMessage(h.value, password), timeoutMs); !e.empty())
    return R::fail(e);
  deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int code = 0;
  auto ident = nextMessage(*ws.value, deadline, kNotIdentified, &code);
  if (!ident.ok()) {
    // The same close code covers a missing and a wrong password; whether one was given decides
    // which message the user sees.
    if (code == kObsCloseAuthFailed) return R::fail(password.empty() ? kObsNeedsPassword : kObsWrongPassword);
    return R::fail(ident.err);
  }
  if (!isIdentified(ident.value)) return R::fail(kNotIdentified);
  auto s = std::make_shared<ObsSession>(ws.value);
  // A failed GetVersion fails the connect, but an answer without a text obsVersion only leaves
  // obsVersion_ empty.
  auto v = s->request("GetVersion", nlohmann::json::object(), timeoutMs);
  if (!v.ok()) return R::fail(v.err);
  if (auto it = v.value.find("obsVersion"); it != v.value.end() && it->is_string())
    s->obsVersion_ = it->get<std::string>();
  return R{s, ""};
}

Result<nlohmann::json> ObsSession::request(std::string_view type, const nlohmann::json& data,
                                           int timeoutMs) {
  using R = Result<nlohmann::json>;
  if (closed_) return R::fail(kLost);
  std::string id = std::to_string(nextId_++);
  if (std::string e = ws_->send(requestMessage(type, id, data), timeoutMs); !e.empty()) {
    closed_ = true;
    return R::fail(e);
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string silent = kNoAnswer + std::string(type);
  for (;;) {
    auto m = nextMessage(*ws_, deadline, silent.c_str());
    if (!m.ok()) {
      // The loss is recognised by its text, so kLost must stay different from the silent message.
      // A time-out leaves the session usable: if request 4 times out, request 5 may read the
      // answer to 4 first and skips it by its id.
      if (m.err == kLost) closed_ = true;
      return R::fail(m.err);
    }
    auto r = readResponse(m.value);
    if (!r || r->id != id) continue;  // an event or a late answer of an earlier request
    if (!r->ok) {
      std::string why = r->comment.empty() ? "code " + std::to_string(r->code) : r->comment;
      return R::fail(kRefused + std::string(type) + "（" + why + "）");
    }
    return R{std::move(r->data), ""};
  }
}

bool ObsSession::idle(int ms) {
  if (closed_) return false;
  // A message that arrives here is dropped, since no request is waiting for it. It also ends the
  // wait early, so true does not mean that ms have passed.
  WsReceived r = ws_->receive(ms);
  if (r.kind == WsReceived::closed) closed_ = true;
  return !closed_;
}

}  // namespace kvr
