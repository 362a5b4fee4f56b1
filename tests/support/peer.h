// A stand-in for another program on a port: listens on 127.0.0.1:port and answers each
// connection's request head with answer(head); an empty answer closes the connection without a
// word. Tests use it as an older core (answering /api/info and /api/quit) or a stranger.
//
//   kvrtest::Peer older(port, [&](const std::string& head) -> std::string {
//     if (head.rfind("GET /api/info ", 0) == 0) return kvrtest::jsonAnswer(R"({"version":"2.0.40"})");
//     return "";
//   });
//   older.stopListening();   // closes the port (from any thread, the answer function too)
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvrtest {

class Peer {
 public:
  using Answer = std::function<std::string(const std::string& head)>;
  // listen=false only binds the port: nothing accepts, yet nobody else can bind it.
  Peer(int port, Answer answer, bool listen = true);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool ok() const { return ok_; }
  void stopListening() { stop_ = true; }
  // Waits until the port is closed (after stopListening).
  bool waitClosed();
  std::vector<std::string> heads();  // every request head so far

 private:
  void loop();

  Answer answer_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closed_{false};
  std::mutex mu_;
  std::vector<std::string> heads_;
  std::thread t_;
};

// A 200 answer with a JSON body that closes the connection.
std::string jsonAnswer(const std::string& body);

}  // namespace kvrtest
