// The ranking server's wire protocol: one request function (rankCall) with its headers, limits and
// error model, and the request and answer records of every endpoint below /api/v1/.
//
//   auto srv = rankServer(setting);                          // rank/server_url.h
//   nlohmann::json ans;
//   apiError e = rankCall(srv.value.base, "GET", "/api/v1/challenge", "", nullptr, &ans);
//   if (!e.ok()) return e.msg;                               // shown to the player as it is
//   if (e.code == 429) ...                                   // a refusal carries its status
//
//   LoginAns login;
//   e = rankCallInto(base, "POST", "/api/v1/device/login", token, &reqJson, login);
//
// rankCall never holds a lock: callers copy what they need from App under App::mu, release it and
// call. Any task may call it at any time; requests are independent. The exchange:
//   - http and https only, TLS always verified, no proxy, no redirect followed (the bearer token
//     must never reach another host), a 15 s limit on the whole exchange;
//   - headers Content-Type "application/json", User-Agent "KORVAN LIVE COUNTER/<version>", an
//     empty Expect, and "Authorization: Bearer <token>" only when the token is not empty;
//   - at most 1 MiB of answer is read; a longer answer is cut, and decoding it fails;
//   - 200: the body is decoded into the result when one is asked for, else ignored;
//     any other status is a refusal: code = the status, msg = refusalMessage of the body's text
//     "error" (key in any case), which keeps a Japanese text as it is and says any other, or the
//     status text built from the code ("502 Bad Gateway") when there is none, after kRankRefused;
//   - no answer at all (refused connection, unknown host, TLS failure, time-out): kRankUnreachable.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rank/config.h"
#include "base/jsonio.h"

namespace kvr {

inline constexpr const char* kRankUnreachable = "ランキングサーバーに接続できません";
inline constexpr const char* kRankBadAnswer = "サーバーの応答が不正です";
inline constexpr const char* kRankUndecodable = "サーバーの応答を読み取れません";
inline constexpr const char* kRankBadToken = "保存されたログイン情報が不正です";
inline constexpr const char* kRankRefused = "ランキングサーバーが要求を断りました";

inline constexpr size_t kRankAnswerMax = 1u << 20;
inline constexpr std::chrono::milliseconds kRankTimeout{15000};
inline constexpr size_t kRankTokenMax = 4096;

// An error of one exchange. code is the HTTP status when the server refused (any status but
// 200); 0 for a connection failure, a time-out, a refused address or an answer that did not
// decode. msg is the text shown; empty means success.
struct apiError {
  int code = 0;
  std::string msg;
  bool ok() const { return msg.empty(); }
  bool refusal() const { return code != 0; }
};

// "502 Bad Gateway" for 502; the bare number for a code without a known reason phrase.
std::string statusText(int code);

// What the player is shown of a refusal with status code and the body's text: a text in Japanese
// (any byte beyond ASCII) as the server wrote it; otherwise kRankRefused with the status and the
// server's words, "ランキングサーバーが要求を断りました（403 Forbidden）: banned", or the
// status alone when the server gave no text.
std::string refusalMessage(int code, std::string_view serverText);

// The text of a refusal body: the string value of its key "error" matched in any case (an exact
// "error" wins), or "" when the body is not such an object.
std::string refusalText(std::string_view body);

// A bearer token this client is willing to store and send: 1 to 4096 visible ASCII characters
// (no space, no control character, so it can never break the header it travels in).
bool validToken(std::string_view token);

// Limits of one exchange; tests shorten the time-out.
struct CallLimits {
  std::chrono::milliseconds timeout = kRankTimeout;
  size_t answerMax = kRankAnswerMax;
};

// One exchange with the server at base (a base URL as rankServer gives it) + path (beginning
// with "/", optionally followed by "?" and an encoded query as rankingQuery gives it). method: "GET", "POST" or "DELETE". body: sent as JSON when given (else the body is
// empty). result: when given, a 200 answer is parsed into it. See the header comment.
apiError rankCall(const std::string& base, std::string_view method, std::string_view path,
                  const std::string& token, const nlohmann::ordered_json* body,
                  nlohmann::json* result, const CallLimits& limits = {});

// --- records

// The profile sent to the server: eight keys, the links flattened into the object.
struct Profile {
  std::string Nickname;
  int64_t Pref = 0;  // 1...47, 0 = not set
  std::string Team;
  kvr::Links Links;
};
void to_json(nlohmann::ordered_json& j, const Profile& p);

// POST /api/v1/device/login
struct LoginReq {
  std::string Cert;       // 320 lower-case hex digits
  std::string SN;         // 18 upper-case hex digits
  std::string Challenge;  // as the server sent it
  std::string Sig;        // the board's "$AUTH," reply without its prefix
  kvr::Profile Profile;
};
void to_json(nlohmann::ordered_json& j, const LoginReq& r);

struct LoginAns {
  std::string Token;
  std::optional<nlohmann::json> User;  // present when the answer carries a "user" object
  bool NeedProfile = false;
};

// POST /api/v1/me
struct MeAns {
  std::optional<nlohmann::json> User;
};

// POST /api/v1/session/start
struct SessionStartReq {
  std::string SN;
  std::string Name;
  std::array<int64_t, 3> PinMap{};
  std::string Model;
  std::string Maker;
  std::string Machine;
};
void to_json(nlohmann::ordered_json& j, const SessionStartReq& r);

struct SessionStartAns {
  std::string SessionID;
  std::string Nonce;
  std::string Model;
  std::string ModelName;
};
void decodeFields(jsonio::Decoder& d, SessionStartAns& a);

// POST /api/v1/session/report
struct ReportReq {
  std::string SessionID;
  std::string Scnt;  // the "$SCNT," line exactly as the board sent it
  int64_t Games = 0;
  int64_t Hamari = 0;
  bool Final = false;
};
void to_json(nlohmann::ordered_json& j, const ReportReq& r);

using RankMap = std::map<std::string, int64_t>;  // "diff" "games" "bonus" "hamari" -> rank

struct ReportAns {
  std::string Nonce;  // empty: keep the current one
  bool OK = false;
  bool Restart = false;
  std::string Reason;
  std::optional<nlohmann::json> Session;
  std::string Excluded;
  std::optional<RankMap> RankToday;
  std::optional<RankMap> RankModelToday;
};

// GET /api/v1/models
struct rankModel {
  std::string ID;
  std::string Maker;
  std::string Name;
};
void decodeFields(jsonio::Decoder& d, rankModel& m);
void to_json(nlohmann::ordered_json& j, const rankModel& m);

struct ModelsAns {
  std::vector<rankModel> Models;
};
void decodeFields(jsonio::Decoder& d, ModelsAns& a);

// POST /api/v1/models/request
struct ModelRequestReq {
  std::string Maker;
  std::string Name;
  std::string Note;
};
void decodeFields(jsonio::Decoder& d, ModelRequestReq& r);
void to_json(nlohmann::ordered_json& j, const ModelRequestReq& r);

// The challenge of GET /api/v1/challenge: its text exactly as sent (key matched in any case)
// and its 32 decoded bytes; kRankBadAnswer unless it is exactly 64 hex digits.
struct Challenge {
  std::string Text;
  std::array<uint8_t, 32> Bytes{};
};
Result<Challenge> challengeFrom(const nlohmann::json& answer);

// Answer decoders: "" or kRankUndecodable. Unknown keys are ignored; a known key of the wrong
// type fails the whole answer.
std::string decodeAnswer(const nlohmann::json& j, LoginAns& a);
std::string decodeAnswer(const nlohmann::json& j, MeAns& a);
std::string decodeAnswer(const nlohmann::json& j, SessionStartAns& a);
std::string decodeAnswer(const nlohmann::json& j, ReportAns& a);
std::string decodeAnswer(const nlohmann::json& j, ModelsAns& a);

// rankCall with its 200 answer decoded into a record.
template <class T>
apiError rankCallInto(const std::string& base, std::string_view method, std::string_view path,
                      const std::string& token, const nlohmann::ordered_json* body, T& out,
                      const CallLimits& limits = {}) {
  nlohmann::json j;
  apiError e = rankCall(base, method, path, token, body, &j, limits);
  if (!e.ok()) return e;
  if (std::string d = decodeAnswer(j, out); !d.empty()) return apiError{0, d};
  return e;
}

// The query of GET /api/v1/ranking, keys in alphabetical order, URL-encoded: limit "50", metric,
// period, scope, and pref (scope "pref", when pref > 0) or model (scope "model").
std::string rankingQuery(std::string_view metric, std::string_view period, std::string_view scope,
                         int64_t pref, std::string_view model);

}  // namespace kvr
