// The connection side of the server. httplib on its own gives every accepted connection a worker
// for as long as it stays open, so clients that send their request head a byte at a time, trickle
// a body, or keep idle connections open, can hold every worker and leave none for the console.
// Here a connection holds a worker only while a request is being answered, or while one of a few
// large bodies is read:
//
//   - one waiting task polls every connection that has no request in progress and collects its
//     request head; the whole head must be there within ConnTiming::head of the connect (or of
//     the first byte after an idle pause), else the connection is closed;
//   - a whole head tells the task, through the route table (bodyLimitFor), how much body the
//     request's route reads (body_pace.h). A body of a route with a limit of at most
//     ConnTiming::readAhead (settings, configuration, commands, state, tallies, ranking) is read
//     by the waiting task too, and the request goes to a worker with all its bytes: such a body
//     can hold no worker, however slowly it comes. Larger bodies (uploads, layouts, imports)
//     cannot be held in memory by the hundred; a worker reads them from the socket, but only
//     ConnTiming::bodyWorkers workers at once: a request beyond waits in the task (unread) for a
//     body slot, and after ConnTiming::bodyQueue is answered 503. Either way the body has a
//     deadline that follows its declared length or, when chunked, its route's own limit, may not
//     stall, and must keep a minimum average rate after its first seconds (body_pace.h); a late
//     body ends the request;
//   - only a request with its body (or a body slot) goes to a worker, which answers through
//     httplib (Server::process_request); a worker without a body slot never waits on the socket;
//   - a kept-alive connection goes back to the waiting task between requests and is closed after
//     ConnTiming::idle without a new one; after a response marked "Connection: close" it is shut
//     for writing at once, and what the client still sends is drained for ConnTiming::linger;
//   - the task holds at most ConnTiming::maxWaiting connections, beyond which the connections
//     waiting longest are closed, and ConnTiming::maxBuffered bytes, beyond which the connections
//     holding most are closed.
//
// Reading small bodies in the task rather than only capping the workers that wait on a body keeps
// the console's own POSTs (settings, commands) as prompt as its GETs while slow bodies come in:
// behind a cap alone they would queue after every slow body. The cap is what bounds the rest.
//
// Open event streams still hold their worker while they last; their number is capped below the
// worker count by the stream endpoint, so with the body slots ordinary requests always find one.
//
//   auto* svr = new GatedServer(kWorkerThreads, [routes](method, path, hasLength) {
//     return bodyLimitFor(*routes, method, path, hasLength);
//   });                                                     // instead of httplib::Server
//   setupServer(*svr, app, *routes);
//   svr->bind_to_port(...); svr->widenBacklog(); svr->listen_after_bind();
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <httplib.h>
#include <memory>
#include <string_view>

namespace kvr {

// Set by the gate on every request it serves: the number of the connection's socket, so the event
// stream can write its frames to it directly (httplib hands a handler no socket). A header of
// this name sent by a client is dropped first.
inline constexpr const char* kConnectionSocketHeader = "KVR-Connection-Socket";

struct ConnTiming {
  std::chrono::milliseconds head{10000};
  std::chrono::milliseconds idle{5000};
  std::chrono::milliseconds bodyBase{10000};
  size_t bodyBytesPerSecond = 1u << 20;
  std::chrono::milliseconds stall{5000};
  std::chrono::milliseconds bodyGrace{5000};  // from then on a body must average bodyMinRate
  size_t bodyMinRate = 64u << 10;             // bytes a second
  std::chrono::milliseconds bodyQueue{10000};  // the longest wait for a body slot, then 503
  std::chrono::milliseconds write{5000};  // a write that cannot go on for this long fails
  std::chrono::milliseconds linger{2000};  // after a closing answer, unread input is dropped
  size_t maxWaiting = 512;                // beyond, the connection waiting longest is closed
  size_t maxBuffered = 64u << 20;         // bytes the waiting task holds; beyond, the largest go
  size_t maxHead = 64u << 10;             // a longer head is no request of ours
  size_t maxRequests = 100;               // per connection
  size_t readAhead = 1u << 20;  // bodies of routes with at most this limit are read by the task
  // Workers that may read a body from the socket at once. With the event streams' cap (the
  // workers less 32) this leaves 16 of the core's workers for everything else.
  size_t bodyWorkers = 16;
};

// The most body bytes the server reads for a request of this method and path, 0 for none
// (bodyLimitFor in http.h). hasLength: the head has a Content-Length.
using BodyLimit =
    std::function<size_t(std::string_view method, std::string_view path, bool hasLength)>;

class GatedServer : public httplib::Server {
 public:
  GatedServer(size_t workers, BodyLimit limitOf, ConnTiming t = {});
  // Stops the waiting task and closes the connections it holds; waits for the workers, so only
  // for servers whose streams have ended (the core's server lives until the process ends).
  ~GatedServer() override;

  // After bind_to_port: httplib listens with a backlog of 5, and beyond a few connects at once
  // the kernel drops a client's SYN and the client tries again only a second later, however idle
  // the workers are. The backlog becomes the system's most.
  void widenBacklog();

  struct Gate;

 private:
  // Called by httplib's accept loop for every new connection: hands it to the waiting task.
  bool process_and_close_socket(socket_t sock) override;

  std::shared_ptr<Gate> gate_;
};

}  // namespace kvr
