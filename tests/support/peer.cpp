/*
 * Plays a scripted HTTP server for tests: one thread takes connections one at a time, reads until
 * a blank line has arrived, records the text under mu_ and sends what answer_ returns. The
 * constructor binds and starts that thread. stopListening() only raises a flag; the thread sees
 * it, closes the socket and then sets closed_. jsonAnswer() builds a complete reply for an answer
 * function to return.
 */
#include "support/peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/core.h"

namespace kvrtest {

Peer::Peer(int port, Answer answer, bool listen) : answer_(std::move(answer)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Without SO_REUSEADDR a socket that is only bound still keeps the core from binding the port.
  int yes = 1;
  if (listen) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (!listen) return;
  ok_ = ok_ && ::listen(fd_, 16) == 0;
  if (ok_) t_ = std::thread([this] { loop(); });
}

Peer::~Peer() {
  // The flag has to be up before the join, or loop() would never return.
  stopListening();
  if (t_.joinable()) {
    t_.join();  // the task closes the socket
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool Peer::waitClosed() {
  return waitUntil([&] { return closed_.load(); }, 10s);
}

std::vector<std::string> Peer::heads() {
  std::lock_guard<std::mutex> g(mu_);
  return heads_;
}

void Peer::loop() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_ even when nobody connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd q{c, POLLIN, 0};
      // A client silent for 2 seconds ends the read, and whatever arrived is still recorded.
      if (::poll(&q, 1, 2000) <= 0) break;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> g(mu_);
      heads_.push_back(head);
    }
    std::string out = answer_ ? answer_(head) : "";
    if (!out.empty()) [[maybe_unused]] ssize_t n = ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    ::close(c);
  }
  ::close(fd_);
  closed_ = true;
}

std::string jsonAnswer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace kvrtest
