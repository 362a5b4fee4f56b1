// The address of a WebSocket server as the OBS settings give it: "ws://host[:port][/path]".
// Only plain ws:// (the streaming software serves no TLS); the port defaults to 4455.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kvr {

struct WsUrl {
  std::string host;  // without brackets for an IPv6 literal
  std::string port;  // decimal
  std::string path;  // starts with "/"
};

Result<WsUrl> parseWsUrl(std::string_view url);

// Whether the host names this computer (localhost, 127.0.0.0/8, ::1): the overlays are served
// only there, so only such an OBS can show them.
bool isThisComputer(std::string_view host);

}  // namespace kvr
