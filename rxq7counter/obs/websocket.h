// A WebSocket client connection (text messages only), behind a small interface so that the one
// file that implements it (websocket.cpp, over Boost.Beast) is the only one that includes the
// library. Every call waits at most the time it is given; none of them throws.
//
//   auto c = openWebSocket(url, kObsSubprotocol, 5000);
//   if (!c.ok()) ... c.err ...;
//   c.value->send("{...}", 5000);
//   WsReceived r = c.value->receive(5000);   // a message, a time-out, a wake() or the close
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "obs/ws_url.h"

namespace kvr {

struct WsReceived {
  enum Kind { message, timeout, woken, closed } kind = timeout;
  std::string text;    // message: the text; closed: why
  int closeCode = 0;   // closed by the server with this code (0: the connection broke)
};

class WsConn {
 public:
  virtual ~WsConn() = default;
  // "" or the error (the connection is then closed).
  virtual std::string send(std::string_view text, int timeoutMs) = 0;
  // The next message, or why none came. A receive that timed out goes on waiting for the same
  // message at the next call.
  virtual WsReceived receive(int timeoutMs) = 0;
  // Ends a receive() that waits (or the next one) with `woken`. Safe from any thread.
  virtual void wake() = 0;
  // A polite close, waiting at most timeoutMs.
  virtual void close(int timeoutMs) = 0;
};

// Connects and upgrades, asking for `subprotocol`; within timeoutMs in all.
Result<std::shared_ptr<WsConn>> openWebSocket(const WsUrl& url, std::string_view subprotocol,
                                              int timeoutMs);

}  // namespace kvr
