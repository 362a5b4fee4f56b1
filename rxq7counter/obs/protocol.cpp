/*
 * Builds and reads the JSON messages of an obs-websocket session and does no network work itself.
 * The order is hello (op 0), identify (op 1) made from the hello's salt and challenge, identified
 * (op 2), then requests (op 6) and responses (op 7) that carry the request's id. The readers share
 * dataOf, which accepts a message only with the expected op and an object under "d".
 */
#include "obs/protocol.h"

#include "base/jsonio.h"
#include "rxq7auth/crypto.h"

namespace kvr {

namespace {

constexpr const char* kNotHello = "OBS からの最初の応答が正しくありません";

std::string b64sha(std::string_view s) {
  auto d = sha256(s);
  return base64Encode(d);
}

// The result points into j, so it must not be used after j is gone.
const nlohmann::json* dataOf(const nlohmann::json& j, int op) {
  if (!j.is_object()) return nullptr;
  auto o = j.find("op");
  auto d = j.find("d");
  if (o == j.end() || !o->is_number_integer() || o->get<int>() != op) return nullptr;
  if (d == j.end() || !d->is_object()) return nullptr;
  return &*d;
}

std::string textOf(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string obsAuthString(std::string_view password, std::string_view salt,
                          std::string_view challenge) {
  // The order matters: password before salt, and the second hash takes the base64 text of the
  // first, not its raw bytes. Otherwise the server computes a different string and refuses it.
  std::string secret = b64sha(std::string(password) + std::string(salt));
  return b64sha(secret + std::string(challenge));
}

Result<ObsHello> readHello(std::string_view text) {
  auto j = jsonio::parse(text);
  const nlohmann::json* d = j.ok() ? dataOf(j.value, 0) : nullptr;
  if (!d) return Result<ObsHello>::fail(kNotHello);
  ObsHello h;
  h.wsVersion = textOf(*d, "obsWebSocketVersion");
  // The server sends this object only when it wants a password, so its absence is no error.
  if (auto a = d->find("authentication"); a != d->end() && a->is_object()) {
    h.needsAuth = true;
    h.challenge = textOf(*a, "challenge");
    h.salt = textOf(*a, "salt");
  }
  return Result<ObsHello>{h, ""};
}

std::string identifyMessage(const ObsHello& h, std::string_view password) {
  // A mask of 0 subscribes to no events.
  nlohmann::json d{{"rpcVersion", kObsRpcVersion}, {"eventSubscriptions", 0}};
  if (h.needsAuth) d["authentication"] = obsAuthString(password, h.salt, h.challenge);
  return nlohmann::json{{"op", 1}, {"d", d}}.dump();
}

bool isIdentified(std::string_view text) {
  auto j = jsonio::parse(text);
  return j.ok() && dataOf(j.value, 2) != nullptr;
}

std::string requestMessage(std::string_view type, std::string_view id,
                           const nlohmann::json& data) {
  nlohmann::json d{{"requestType", type}, {"requestId", id}};
  if (data.is_object() && !data.empty()) d["requestData"] = data;
  // Invalid UTF-8 in a name becomes U+FFFD here, where the default handler would throw.
  return nlohmann::json{{"op", 6}, {"d", d}}.dump(-1, ' ', false,
                                                  nlohmann::json::error_handler_t::replace);
}

std::optional<ObsResponse> readResponse(std::string_view text) {
  auto j = jsonio::parse(text);
  const nlohmann::json* d = j.ok() ? dataOf(j.value, 7) : nullptr;
  if (!d) return std::nullopt;
  ObsResponse r;
  r.id = textOf(*d, "requestId");
  if (auto s = d->find("requestStatus"); s != d->end() && s->is_object()) {
    auto res = s->find("result");
    // A result that is missing or not a boolean counts as failed.
    r.ok = res != s->end() && res->is_boolean() && res->get<bool>();
    if (auto c = s->find("code"); c != s->end() && c->is_number_integer()) r.code = c->get<int64_t>();
    r.comment = textOf(*s, "comment");
  }
  auto rd = d->find("responseData");
  // Falls back to an empty object, so callers can search data without checking its type.
  r.data = rd != d->end() && rd->is_object() ? *rd : nlohmann::json::object();
  return r;
}

}  // namespace kvr
