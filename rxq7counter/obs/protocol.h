// The messages of the streaming software's WebSocket protocol (version 5, JSON text frames of the
// "obswebsocket.json" subprotocol) that the core sends and reads. Every message is {"op", "d"}:
//   0 Hello       server → client  {obsWebSocketVersion, rpcVersion, authentication?{challenge, salt}}
//   1 Identify    client → server  {rpcVersion, authentication?, eventSubscriptions}
//   2 Identified  server → client  {negotiatedRpcVersion}
//   5 Event       server → client  (not subscribed to: eventSubscriptions 0)
//   6 Request     client → server  {requestType, requestId, requestData?}
//   7 RequestResponse              {requestType, requestId, requestStatus{result, code, comment?},
//                                   responseData?}
// A wrong password closes the connection with code 4009.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvr {

inline constexpr int kObsRpcVersion = 1;
inline constexpr int kObsCloseAuthFailed = 4009;
inline constexpr const char* kObsSubprotocol = "obswebsocket.json";

// The authentication string: base64(sha256(base64(sha256(password + salt)) + challenge)).
std::string obsAuthString(std::string_view password, std::string_view salt,
                          std::string_view challenge);

struct ObsHello {
  std::string wsVersion;
  bool needsAuth = false;
  std::string challenge, salt;
};

// The Hello in a received text; an error for anything else.
Result<ObsHello> readHello(std::string_view text);
// The Identify answering it (authentication only when the Hello asks for it).
std::string identifyMessage(const ObsHello& h, std::string_view password);
// Whether a received text is the Identified message.
bool isIdentified(std::string_view text);

// A request with its id, and the data of its answer.
std::string requestMessage(std::string_view type, std::string_view id,
                           const nlohmann::json& data);
struct ObsResponse {
  std::string id;
  bool ok = false;
  int64_t code = 0;
  std::string comment;
  nlohmann::json data;  // responseData, or an empty object
};
// The RequestResponse in a received text, nullopt when the text is another message.
std::optional<ObsResponse> readResponse(std::string_view text);

}  // namespace kvr
