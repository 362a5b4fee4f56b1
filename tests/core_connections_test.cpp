// Connections that would use up the core's workers: request heads sent a byte at a time, bodies
// that trickle (declared, chunked, uploads), idle kept-alive connections beside every event stream
// the core allows. The console's own requests must still be answered promptly, and the core must
// let go of such connections by itself; honest bodies of every framing still reach their routes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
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
  // Reads what has arrived without waiting; false once the core has closed the connection.
  bool stillOpen() {
    char buf[4096];
    while (true) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        got_.append(buf, static_cast<size_t>(n));
        continue;
      }
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
  }
  int fd() const { return fd_; }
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

// A POST with a small body, as the console sends them, answered within the time.
bool postAnswersWithin(const Core& core, std::chrono::milliseconds d) {
  auto start = Clock::now();
  auto r = request(core.port(), "POST", "/api/state?m=2", "{}",
                   {{"Content-Type", "application/json"}}, d);
  return r.status == 200 && Clock::now() - start <= d;
}

std::string hex(size_t n) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

std::string chunk(const std::string& data) { return hex(data.size()) + "\r\n" + data + "\r\n"; }

// Connections that each send one request head (with the body's first bytes) and then one piece
// of the body a second, far below any honest pace (yet never pausing as long as the stall limit).
// A thread drips the pieces and notes each connection the core lets go.
class Trickles {
 public:
  Trickles(int port, size_t n, const std::string& head, std::string piece)
      : piece_(std::move(piece)) {
    for (size_t i = 0; i < n; i++) {
      auto c = std::make_unique<Raw>(port);
      if (c->ok() && c->send(head)) conns_.push_back(std::move(c));
    }
    open_ = conns_.size();
    thread_ = std::thread([this] { run(); });
  }
  ~Trickles() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  size_t started() const { return conns_.size(); }
  size_t open() const { return open_; }
  // Stops the dripping; how many connections got an answer beginning with start.
  size_t answered(const std::string& start) {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    size_t n = 0;
    for (const auto& c : conns_) n += c->got().starts_with(start) ? 1 : 0;
    return n;
  }

 private:
  void run() {
    std::vector<bool> gone(conns_.size(), false);
    auto drip = Clock::now() + 1s;
    while (!stop_) {
      std::vector<pollfd> fds;
      for (size_t i = 0; i < conns_.size(); i++) {
        fds.push_back(pollfd{gone[i] ? -1 : conns_[i]->fd(), POLLIN, 0});
      }
      ::poll(fds.data(), fds.size(), 100);
      for (size_t i = 0; i < conns_.size(); i++) {
        if (gone[i] || fds[i].revents == 0 || conns_[i]->stillOpen()) continue;
        gone[i] = true;
        open_--;
      }
      if (Clock::now() < drip) continue;
      drip += 1s;
      for (size_t i = 0; i < conns_.size(); i++) {
        if (!gone[i]) conns_[i]->send(piece_);
      }
    }
  }

  std::vector<std::unique_ptr<Raw>> conns_;
  std::string piece_;
  std::atomic<size_t> open_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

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

struct SlowBody {
  const char* name;
  const char* path;
  std::string rest;  // the head after its Host line, and the body's first bytes
  std::string piece;  // sent every second
  bool large;  // a route whose bodies workers read: more than the body slots are refused as busy
};

const std::string kUploadType = "Content-Type: multipart/form-data; boundary=kvr\r\n";
const std::string kUploadPart =
    "--kvr\r\nContent-Disposition: form-data; name=\"file\"; filename=\"slow.png\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n";

void PrintTo(const SlowBody& b, std::ostream* os) { *os << b.name; }

class SlowBodies : public ::testing::TestWithParam<SlowBody> {};

// More slow bodies than the core has workers: the console's GETs and small POSTs are answered
// promptly while they come, and each of them is let go once it falls behind a minimum pace,
// whether it declares a length or is chunked, and whatever route's limit it has.
TEST_P(SlowBodies, LeaveTheConsoleItsAnswersAndAreCutOff) {
  Core core;
  ASSERT_TRUE(core.start()) << core.err();
  const SlowBody& c = GetParam();
  const std::string head = std::string("POST ") + c.path + " HTTP/1.1\r\nHost: localhost:" +
                           std::to_string(core.port()) + "\r\n" + c.rest;
  Trickles slow(core.port(), 130, head, c.piece);
  ASSERT_EQ(slow.started(), 130u);

  const auto start = Clock::now(), end = start + 20s;
  bool sampled = false;
  int asked = 0, late = 0;
  while (Clock::now() < end && (slow.open() > 0 || !sampled)) {
    if (!sampled && Clock::now() - start >= 1500ms) {
      // Taken as requests in progress, not refused at once.
      EXPECT_EQ(slow.open(), 130u);
      sampled = true;
    }
    asked++;
    late += infoAnswersWithin(core, 1s) ? 0 : 1;
    late += postAnswersWithin(core, 1s) ? 0 : 1;
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(late, 0) << "late answers in " << asked << " rounds";
  EXPECT_EQ(slow.open(), 0u) << "slow bodies the core still holds";
  EXPECT_TRUE(infoAnswersWithin(core, 1s));
  if (c.large) {
    EXPECT_GT(slow.answered("HTTP/1.1 503 "), 0u) << "answered as busy";
  }
}

INSTANTIATE_TEST_SUITE_P(
    CoreConnections, SlowBodies,
    ::testing::Values(
        SlowBody{"ChunkedToASmallRoute", "/api/state",
                 "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     chunk("{"),
                 chunk(" "), false},
        SlowBody{"DeclaredToASmallRoute", "/api/state",
                 "Content-Type: application/json\r\nContent-Length: 60000\r\n\r\n{", " ", false},
        SlowBody{"MultipartUpload", "/api/upload",
                 kUploadType + "Content-Length: 2000000\r\n\r\n" + kUploadPart, "x", true},
        SlowBody{"ChunkedMultipartUpload", "/api/upload",
                 kUploadType + "Transfer-Encoding: chunked\r\n\r\n" + chunk(kUploadPart),
                 chunk("x"), true}),
    [](const ::testing::TestParamInfo<SlowBody>& info) { return std::string(info.param.name); });

// Bodies as honest clients send them, through the gate: declared and chunked (with a chunk
// extension, several chunks), a chunked body past its route's limit, a chunked upload, and two
// requests with bodies sent in one write on one kept-alive connection.
TEST(CoreConnections, BodiesOfEveryFramingReachTheirRoutes) {
  Core core;
  ASSERT_TRUE(core.start()) << core.err();
  const std::vector<std::pair<std::string, std::string>> json = {
      {"Content-Type", "application/json"}};
  const std::vector<std::pair<std::string, std::string>> chunkedJson = {
      {"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}};

  auto declared = request(core.port(), "POST", "/api/state?m=2", "{}", json);
  EXPECT_EQ(declared.status, 200);
  EXPECT_EQ(declared.json()["stats"]["id"], 2);

  auto chunked = request(core.port(), "POST", "/api/state?m=3",
                         "1;note=x\r\n{\r\n" + chunk("}") + "0\r\n\r\n", chunkedJson);
  EXPECT_EQ(chunked.status, 200) << chunked.body;
  EXPECT_EQ(chunked.json()["stats"]["id"], 3);

  auto over = request(core.port(), "POST", "/api/state",
                      chunk(std::string(40000, ' ')) + chunk(std::string(40000, ' ')) +
                          "0\r\n\r\n",
                      chunkedJson);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.json()["error"], "送信データが大きすぎます（上限 64 KiB）");

  const std::string part = kUploadPart + std::string(300000, 'p') + "\r\n--kvr--\r\n";
  auto upload = request(core.port(), "POST", "/api/upload",
                        chunk(part.substr(0, 100000)) + chunk(part.substr(100000)) + "0\r\n\r\n",
                        {{"Content-Type", "multipart/form-data; boundary=kvr"},
                         {"Transfer-Encoding", "chunked"}});
  EXPECT_EQ(upload.status, 200) << upload.body;
  EXPECT_EQ(upload.json()["url"], "/img/slow.png");
  EXPECT_EQ(core.file("images/slow.png"), std::string(300000, 'p'));

  Raw both(core.port());
  const std::string host = "Host: localhost:" + std::to_string(core.port()) + "\r\n";
  ASSERT_TRUE(both.send("POST /api/state?m=1 HTTP/1.1\r\n" + host +
                        "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"
                        "POST /api/state?m=4 HTTP/1.1\r\n" + host +
                        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                        "Connection: close\r\n\r\n" + chunk("{}") + "0\r\n\r\n"));
  EXPECT_TRUE(both.closedWithin(10s));
  const std::string& got = both.got();
  EXPECT_EQ(got.find("HTTP/1.1 200"), 0u) << got;
  EXPECT_NE(got.find("\"id\":1"), std::string::npos) << got;
  EXPECT_NE(got.find("HTTP/1.1 200", 1), std::string::npos) << got;
  EXPECT_NE(got.find("\"id\":4"), std::string::npos) << got;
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
