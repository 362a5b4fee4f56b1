// A small event-stream client for the live tests and benchmarks: a plain socket to the core's
// /api/events, the chunked body decoded, the text split into messages. Header-only so the
// benchmarks can use it as well.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kvrtest {

struct SseMsg {
  std::string event;  // "info", "data", "alarm"; "ping" for the keep-alive comment
  std::string data;   // the JSON text
  int chunk = 0;      // number of the body chunk it came in (the core writes one chunk per pass)
};

class SseClient {
 public:
  SseClient() = default;
  SseClient(const SseClient&) = delete;
  SseClient& operator=(const SseClient&) = delete;
  ~SseClient() { close(); }

  // A small receive buffer (set before open): a client that stops reading then stalls the
  // core's writes to it after a few kilobytes.
  void setReceiveBuffer(int bytes) { rcvbuf_ = bytes; }
  // One more request header line ("Name: value"), set before open.
  void addRequestHeader(const std::string& line) { extra_ += line + "\r\n"; }

  // Connects and reads the response head. False when the core is not there; status() tells the
  // answer's status, head() its header lines.
  bool open(int port, const std::string& path = "/api/events") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    if (rcvbuf_ > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf_, sizeof rcvbuf_);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nAccept: text/event-stream\r\n" + extra_ + "\r\n";
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
      return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t end;
    while ((end = raw_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(deadline)) return false;
    }
    head_ = raw_.substr(0, end + 2);
    raw_.erase(0, end + 4);
    if (head_.size() > 12) status_ = std::atoi(head_.c_str() + 9);
    chunked_ = head_.find("Transfer-Encoding: chunked") != std::string::npos;
    return true;
  }

  int status() const { return status_; }
  const std::string& head() const { return head_; }
  // The value of one response header, or "" (names compared as written by the core).
  std::string header(const std::string& name) const {
    auto p = head_.find("\r\n" + name + ": ");
    if (p == std::string::npos) return "";
    p += name.size() + 4;
    return head_.substr(p, head_.find("\r\n", p) - p);
  }

  // The next message within timeoutMs, or nothing (time-out or the stream ended).
  std::optional<SseMsg> next(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (auto m = take()) return m;
      if (!fill(deadline)) return std::nullopt;
    }
  }

  // Every message that arrives until the stream has been quiet for quietMs (at most maxMs).
  std::vector<SseMsg> drain(int quietMs, int maxMs = 30000) {
    std::vector<SseMsg> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (std::chrono::steady_clock::now() < end) {
      auto m = next(quietMs);
      if (!m) break;
      out.push_back(*m);
    }
    return out;
  }

  // Every message that arrives within ms.
  std::vector<SseMsg> readFor(int ms) {
    std::vector<SseMsg> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      end - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) break;
      auto m = next(static_cast<int>(left));
      if (!m) break;
      out.push_back(*m);
    }
    return out;
  }

  // The body ended (last chunk) or the connection closed.
  bool ended() const { return ended_ || eof_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

 private:
  // Moves the next whole chunk of the body from raw_ to body_; false when there is none yet.
  bool decode() {
    if (!chunked_) {
      if (raw_.empty()) return false;
      body_ += raw_;
      raw_.clear();
      chunkNo_++;
      return true;
    }
    auto nl = raw_.find("\r\n");
    if (nl == std::string::npos) return false;
    size_t n = std::strtoul(raw_.c_str(), nullptr, 16);
    if (n == 0) {
      ended_ = true;
      raw_.clear();
      return false;
    }
    if (raw_.size() < nl + 2 + n + 2) return false;
    body_.append(raw_, nl + 2, n);
    raw_.erase(0, nl + 2 + n + 2);
    chunkNo_++;
    return true;
  }

  // One chunk at a time, so that each message is tagged with the chunk it completed in.
  std::optional<SseMsg> take() {
    for (;;) {
      auto end = body_.find("\n\n");
      if (end == std::string::npos) {
        if (!decode()) return std::nullopt;
        continue;
      }
      std::string block = body_.substr(0, end);
      body_.erase(0, end + 2);
      SseMsg m;
      m.chunk = chunkNo_;
      size_t p = 0;
      while (p <= block.size()) {
        size_t e = block.find('\n', p);
        if (e == std::string::npos) e = block.size();
        std::string line = block.substr(p, e - p);
        if (line.rfind("event: ", 0) == 0) m.event = line.substr(7);
        else if (line.rfind("data: ", 0) == 0) m.data = line.substr(6);
        else if (line == ": ping") m.event = "ping";
        p = e + 1;
      }
      if (!m.event.empty()) return m;
    }
  }

  bool fill(std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0 || eof_ || ended_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left < 0) left = 0;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    raw_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  int rcvbuf_ = 0;
  std::string extra_;
  int status_ = 0;
  bool chunked_ = false;
  bool eof_ = false;
  bool ended_ = false;
  int chunkNo_ = 0;
  std::string head_, raw_, body_;
};

}  // namespace kvrtest
