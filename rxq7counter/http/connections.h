// The connection side of the server. httplib on its own gives every accepted connection a worker
// for as long as it stays open, so clients that send their request head a byte at a time, or keep
// idle connections open, can hold every worker and leave none for the console. Here a connection
// holds a worker only while a request is being answered:
//
//   - one waiting task polls every connection that has no request in progress and collects its
//     request head; the whole head must be there within ConnTiming::head of the connect (or of
//     the first byte after an idle pause), else the connection is closed;
//   - a kept-alive connection goes back to the waiting task between requests and is closed after
//     ConnTiming::idle without a new one; after a response marked "Connection: close" it is shut
//     for writing at once, and what the client still sends is drained for ConnTiming::linger;
//   - only a whole head goes to a worker, which answers through httplib (Server::process_request);
//     the body must arrive within ConnTiming::bodyBase plus one second per bodyBytesPerSecond
//     declared, and a body that stalls for ConnTiming::stall ends the request.
//
// Open event streams still hold their worker while they last; their number is capped below the
// worker count by the stream endpoint, so ordinary requests always find one.
//
//   auto* svr = new GatedServer(kWorkerThreads);   // instead of httplib::Server
//   setupServer(*svr, app, routes);
//   svr->bind_to_port(...); svr->widenBacklog(); svr->listen_after_bind();
#pragma once

#include <chrono>
#include <cstddef>
#include <httplib.h>
#include <memory>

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
  std::chrono::milliseconds write{5000};  // a write that cannot go on for this long fails
  std::chrono::milliseconds linger{2000};  // after a closing answer, unread input is dropped
  size_t maxWaiting = 512;                // beyond, the connection waiting longest is closed
  size_t maxHead = 64u << 10;             // a longer head is no request of ours
  size_t maxRequests = 100;               // per connection
};

class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(size_t workers, ConnTiming t = {});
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
