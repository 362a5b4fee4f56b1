// Connections that would use up the core's workers: request heads sent a byte at a time, bodies
// that trickle, idle kept-alive connections beside every event stream the core allows. The
// console's own requests must still be answered promptly, and the core must let go of such
// connections by itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "live_sse.h"
#include "support/core.h"

namespace {

using kvrtest::Core;
using kvrtest::request;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A plain connection to the core.
class Raw {
 public:
  explicit Raw(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Raw() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool send(const std::string& s) const {
    return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // Reads what arrives until the core closes the connection; true when it did within the time.
  bool closedWithin(std::chrono::milliseconds d) {
    auto end = Clock::now() + d;
    char buf[4096];
    while (Clock::now() < end) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
      got_.append(buf, static_cast<size_t>(n));
    }
    return false;
  }
  // Reads until one whole response head has arrived.
  bool readHead(std::chrono::milliseconds d) {
    auto end = Clock::now() + d;
    char buf[4096];
    while (got_.find("\r\n\r\n") == std::string::npos && Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got_.append(buf, static_cast<size_t>(n));
    }
    return got_.find("\r\n\r\n") != std::string::npos;
  }
  const std::string& got() const { return got_; }

 private:
  int fd_ = -1;
  std::string got_;
};

std::chrono::milliseconds left(Clock::time_point end) {
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return d.count() > 0 ? d : std::chrono::milliseconds(0);
}

// /api/info on a fresh connection, answered within the time.
bool infoAnswersWithin(const Core& core, std::chrono::milliseconds d) {
  auto start = Clock::now();
  auto r = request(core.port(), "GET", "/api/info", "", {}, d);
  return r.status == 200 && Clock::now() - start <= d;
}

TEST(CoreConnections, SlowRequestHeadsAndBodiesHoldNoWorkerAndAreCutOff) {
  Core core;
  ASSERT_TRUE(core.start()) << core.err();
  const std::string host = "Host: localhost:" + std::to_string(core.port()) + "\r\n";
  // More slow heads than the core has workers, each one byte further every second, never whole.
  std::vector<std::unique_ptr<Raw>> heads;
  for (int i = 0; i < 130; i++) {
    heads.push_back(std::make_unique<Raw>(core.port()));
    ASSERT_TRUE(heads.back()->ok()) << i;
    ASSERT_TRUE(heads.back()->send("GET /api/info HTTP/1.1\r\n"));
  }
  // And a body that trickles after a whole head.
  Raw body(core.port());
  ASSERT_TRUE(body.send("POST /api/state HTTP/1.1\r\n" + host +
                        "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{"));
  std::atomic<bool> stop{false};
  std::thread drip([&] {
    while (!stop) {
      for (auto& h : heads) h->send("X");
      body.send(" ");
      for (int i = 0; i < 10 && !stop; i++) std::this_thread::sleep_for(100ms);
    }
  });

  std::this_thread::sleep_for(1500ms);
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(infoAnswersWithin(core, 1s)) << i;
    std::this_thread::sleep_for(500ms);
  }

  // Heads and bodies have a total deadline: dripping does not keep a connection open.
  auto end = Clock::now() + 20s;
  int closed = 0;
  for (auto& h : heads) closed += h->closedWithin(left(end)) ? 1 : 0;
  EXPECT_EQ(closed, 130);
  EXPECT_TRUE(body.closedWithin(left(end)));
  stop = true;
  drip.join();
  EXPECT_TRUE(infoAnswersWithin(core, 1s));
}

TEST(CoreConnections, EveryStreamAndIdleConnectionsStillLeaveTheConsoleAWorker) {
  Core core;
  ASSERT_TRUE(core.start()) << core.err();
  std::vector<std::unique_ptr<kvrtest::SseClient>> streams;
  for (;;) {
    auto s = std::make_unique<kvrtest::SseClient>();
    ASSERT_TRUE(s->open(core.port())) << streams.size();
    if (s->status() != 200) {
      // The stream after the last one allowed is refused, and its connection closed at once.
      EXPECT_EQ(s->status(), 503);
      EXPECT_EQ(s->header("Connection"), "close");
      bool closed = false;
      auto end = Clock::now() + 5s;
      while (!closed && Clock::now() < end) {
        char buf[256];
        pollfd p{s->fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        closed = ::recv(s->fd(), buf, sizeof buf, 0) <= 0;
      }
      EXPECT_TRUE(closed);
      break;
    }
    streams.push_back(std::move(s));
    ASSERT_LE(streams.size(), 128u);
  }
  EXPECT_EQ(streams.size(), 96u);

  // Idle kept-alive connections beside them, each after one answered request.
  const std::string get = "GET /api/info HTTP/1.1\r\nHost: localhost:" +
                          std::to_string(core.port()) + "\r\n\r\n";
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 40; i++) {
    idle.push_back(std::make_unique<Raw>(core.port()));
    ASSERT_TRUE(idle.back()->send(get));
    ASSERT_TRUE(idle.back()->readHead(5s)) << i;
  }
  for (int i = 0; i < 3; i++) EXPECT_TRUE(infoAnswersWithin(core, 1s)) << i;
  // An idle connection is let go after a few seconds.
  auto end = Clock::now() + 15s;
  int closed = 0;
  for (auto& c : idle) closed += c->closedWithin(left(end)) ? 1 : 0;
  EXPECT_EQ(closed, 40);
  EXPECT_TRUE(infoAnswersWithin(core, 1s));
}

}  // namespace
