#include "http/connections.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvr {

namespace {

using Clock = std::chrono::steady_clock;

// Set by the logger, which httplib calls once a response is written, on the worker thread that
// wrote it: whether that response asked for the connection to be closed.
thread_local bool tlCloseAfter = false;

int msUntil(Clock::time_point t, Clock::time_point now) {
  if (t <= now) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
  return ms > 60000 ? 60000 : static_cast<int>(ms);
}

// poll on one descriptor, resumed after signals; the revents, 0 on time-out, -1 on error.
int pollOne(int fd, short events, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
    ms = msUntil(until, Clock::now());
  }
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len)
               : ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  if (r != 0) return;
  char buf[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  ip = buf;
}

// One connection while a worker answers a request on it: first the bytes the waiting task already
// read (the head, perhaps the start of the body), then the socket, every read bounded by the
// current deadline.
class GateStream : public httplib::Stream {
 public:
  GateStream(int fd, std::string buffered, const ConnTiming& t)
      : fd_(fd), buf_(std::move(buffered)), t_(t) {}

  void setDeadline(Clock::time_point d) { deadline_ = d; }
  bool broken() const { return broken_; }
  // What was read from the socket but not used (the start of a next request).
  std::string takeBuffered() {
    std::string rest = buf_.substr(pos_);
    buf_.clear();
    pos_ = 0;
    return rest;
  }

  bool is_readable() const override { return pos_ < buf_.size() || waitReadable(); }

  // Also false once the client has closed its side (an event stream sees its client leave
  // within its next look instead of at its second write after that).
  bool is_writable() const override {
    int r = pollOne(fd_, POLLOUT, static_cast<int>(t_.write.count()));
    if (r <= 0 || (r & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    if (pos_ < buf_.size() || pollOne(fd_, POLLIN, 0) <= 0) return true;
    char b;
    ssize_t n = ::recv(fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
  }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ < buf_.size()) {
      size_t n = std::min(size, buf_.size() - pos_);
      std::memcpy(ptr, buf_.data() + pos_, n);
      pos_ += n;
      if (pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
      }
      return static_cast<ssize_t>(n);
    }
    while (true) {
      if (!waitReadable()) {
        broken_ = true;
        return -1;
      }
      ssize_t n = ::recv(fd_, ptr, size, MSG_DONTWAIT);
      if (n >= 0) {
        if (n == 0) broken_ = true;
        return n;
      }
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      broken_ = true;
      return -1;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    size_t off = 0;
    while (off < size) {
      ssize_t n = ::send(fd_, ptr + off, size - off, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        off += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        int r = pollOne(fd_, POLLOUT, static_cast<int>(t_.write.count()));
        if (r > 0 && (r & POLLOUT)) continue;
      }
      broken_ = true;
      return -1;
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // Waits until a byte can be read, for at most the stall time and never past the deadline.
  bool waitReadable() const {
    auto now = Clock::now();
    if (now >= deadline_) return false;
    int ms = std::min(msUntil(deadline_, now), static_cast<int>(t_.stall.count()));
    int r = pollOne(fd_, POLLIN, ms);
    return r > 0;
  }

  int fd_;
  std::string buf_;
  size_t pos_ = 0;
  const ConnTiming& t_;
  Clock::time_point deadline_ = Clock::now();
  bool broken_ = false;
};

// The accept loop runs each connection's task at once on its own thread: all that task does is
// hand the connection to the waiting task.
class HandOver : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// The declared body length; the most the server accepts when there is none (chunked).
size_t declaredBody(const httplib::Request& req, size_t most) {
  if (!req.has_header("Content-Length")) return req.has_header("Transfer-Encoding") ? most : 0;
  std::string v = req.get_header_value("Content-Length");
  size_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || p != v.data() + v.size()) return most;
  return std::min(n, most);
}

}  // namespace

// A connection without a request in progress.
struct Waiting {
  int fd = -1;
  std::string buf;
  Clock::time_point deadline;
  bool idle = false;  // kept alive, no byte of the next request yet
  bool closing = false;  // answered and shut for writing: what still comes is read and dropped
  size_t served = 0;  // requests answered on it so far
  uint64_t order = 0;
};

struct GatedServer::Gate {
  Gate(GatedServer& s, size_t workers, ConnTiming timing)
      : svr(s), t(timing), pool(std::make_unique<httplib::ThreadPool>(workers)) {
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    waiter = std::thread([this] { waitLoop(); });
  }

  // A connection from the accept loop or back from a worker.
  void offer(Waiting w) {
    {
      std::lock_guard lk(mu);
      w.order = next++;
      incoming.push_back(std::move(w));
    }
    char b = 1;
    (void)!::write(wake[1], &b, 1);
  }

  static bool headComplete(const std::string& buf) {
    return buf.find("\r\n\r\n") != std::string::npos;
  }

  void close(Waiting& w) {
    if (w.fd >= 0) ::close(w.fd);
    w.fd = -1;
  }

  void dispatch(Waiting w) {
    auto job = std::make_shared<Waiting>(std::move(w));
    pool->enqueue([this, job] { serve(std::move(*job)); });
  }

  // On a worker: one request, then the connection goes back to the waiting task or is closed.
  void serve(Waiting w) {
    GateStream strm(w.fd, std::move(w.buf), t);
    strm.setDeadline(Clock::now() + t.head);  // the head is already here
    const bool last = w.served + 1 >= t.maxRequests;
    bool closed = false;
    tlCloseAfter = false;
    const size_t most = svr.payload_max_length_;
    bool ok = svr.process_request(strm, last, closed, [&](httplib::Request& req) {
      req.headers.erase(kConnectionSocketHeader);
      req.set_header(kConnectionSocketHeader, std::to_string(w.fd));
      size_t n = declaredBody(req, most);
      auto allowance = t.bodyBase + std::chrono::milliseconds(
                                        n / std::max<size_t>(t.bodyBytesPerSecond / 1000, 1));
      strm.setDeadline(Clock::now() + allowance);
    });
    w.served++;
    if (strm.broken()) return close(w);
    if (!ok || closed || last || tlCloseAfter) {
      // Closing with unread bytes (a refused body) would reset the connection, and the client
      // could lose the answer before reading it: the answer ends with our side shut, and the
      // rest is drained by the waiting task.
      ::shutdown(w.fd, SHUT_WR);
      w.buf.clear();
      w.closing = true;
      w.deadline = Clock::now() + t.linger;
      return offer(std::move(w));
    }
    w.buf = strm.takeBuffered();
    w.idle = w.buf.empty();
    w.deadline = Clock::now() + (w.idle ? t.idle : t.head);
    offer(std::move(w));
  }

  void waitLoop() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> fds;
    char chunk[16384];
    while (!stop) {
      {
        std::lock_guard lk(mu);
        for (auto& w : incoming) waiting.push_back(std::move(w));
        incoming.clear();
      }
      // Too many: the connections waiting longest make room (closing ones are among them).
      if (waiting.size() > t.maxWaiting) {
        std::sort(waiting.begin(), waiting.end(),
                  [](const Waiting& a, const Waiting& b) { return a.order < b.order; });
        size_t drop = waiting.size() - t.maxWaiting;
        for (size_t i = 0; i < drop; i++) close(waiting[i]);
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<ptrdiff_t>(drop));
      }
      auto now = Clock::now();
      Clock::time_point soonest = now + std::chrono::seconds(1);
      fds.clear();
      fds.push_back(pollfd{wake[0], POLLIN, 0});
      for (const auto& w : waiting) {
        fds.push_back(pollfd{w.fd, POLLIN, 0});
        soonest = std::min(soonest, w.deadline);
      }
      // A connection back from a worker may hold a whole next request already.
      bool ready = false;
      for (const auto& w : waiting) ready |= headComplete(w.buf);
      int r = ::poll(fds.data(), fds.size(), ready ? 0 : msUntil(soonest, now));
      if (r < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fds[0].revents & POLLIN) {
        while (::read(wake[0], chunk, sizeof chunk) > 0) {
        }
      }
      now = Clock::now();
      std::vector<Waiting> keep;
      keep.reserve(waiting.size());
      for (size_t i = 0; i < waiting.size(); i++) {
        Waiting& w = waiting[i];
        short ev = r > 0 ? fds[i + 1].revents : 0;
        if (ev & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
          ssize_t n = ::recv(w.fd, chunk, sizeof chunk, MSG_DONTWAIT);
          if (n > 0 && w.closing) {
            // dropped
          } else if (n > 0) {
            if (w.idle) {
              w.idle = false;
              w.deadline = now + t.head;
            }
            w.buf.append(chunk, static_cast<size_t>(n));
          } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            close(w);
            continue;
          }
        }
        if (w.closing) {
          if (now >= w.deadline) {
            close(w);
          } else {
            keep.push_back(std::move(w));
          }
        } else if (headComplete(w.buf)) {
          dispatch(std::move(w));
        } else if (now >= w.deadline || w.buf.size() > t.maxHead) {
          close(w);
        } else {
          keep.push_back(std::move(w));
        }
      }
      waiting.swap(keep);
    }
    for (auto& w : waiting) close(w);
  }

  GatedServer& svr;
  const ConnTiming t;
  std::unique_ptr<httplib::ThreadPool> pool;
  std::mutex mu;
  std::vector<Waiting> incoming;
  uint64_t next = 0;
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
  std::thread waiter;
};

GatedServer::GatedServer(size_t workers, ConnTiming t) {
  new_task_queue = [] { return new HandOver; };
  set_keep_alive_timeout(static_cast<time_t>(t.idle.count() / 1000));
  set_keep_alive_max_count(t.maxRequests);
  set_logger([](const httplib::Request&, const httplib::Response& res) {
    if (res.get_header_value("Connection") == "close") tlCloseAfter = true;
  });
  gate_ = std::make_shared<Gate>(*this, workers, t);
}

GatedServer::~GatedServer() {
  gate_->stop = true;
  char b = 1;
  (void)!::write(gate_->wake[1], &b, 1);
  if (gate_->waiter.joinable()) gate_->waiter.join();
  gate_->pool->shutdown();
  for (int fd : gate_->wake) {
    if (fd >= 0) ::close(fd);
  }
}

void GatedServer::widenBacklog() {
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  Waiting w;
  w.fd = sock;
  w.deadline = Clock::now() + gate_->t.head;
  gate_->offer(std::move(w));
  return true;
}

}  // namespace kvr
