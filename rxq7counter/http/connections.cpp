#include "http/connections.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/mutex.h"
#include "http/body_pace.h"
#include "http/request_extent.h"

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
// read (the head, perhaps the body or its start), then, only for a request holding a body slot,
// the socket, every read bounded by the time its body is late.
class GateStream : public httplib::Stream {
 public:
  // socketBody: the body's clock when the request holds a body slot, else nullptr (all it may
  // read is buffered).
  GateStream(int fd, std::string buffered, const ConnTiming& t, const BodyPace* socketBody)
      : fd_(fd), buf_(std::move(buffered)), t_(t) {
    if (socketBody) pace_ = *socketBody;
    readsSocket_ = socketBody != nullptr;
  }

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
        pace_.add(static_cast<size_t>(n), Clock::now());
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
  // Waits until a byte can be read from the socket, never past the time the body is late.
  bool waitReadable() const {
    if (!readsSocket_) return false;
    auto now = Clock::now();
    auto late = pace_.lateAt(t_);
    if (now >= late) return false;
    return pollOne(fd_, POLLIN, msUntil(late, now)) > 0;
  }

  int fd_;
  std::string buf_;
  size_t pos_ = 0;
  const ConnTiming& t_;
  bool readsSocket_ = false;
  BodyPace pace_;
  bool broken_ = false;
};

// The accept loop runs each connection's task at once on its own thread: all that task does is
// hand the connection to the waiting task.
class HandOver : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// Chunk framing beyond the body's data that the task still buffers; past it the request goes to
// a worker with what is here.
constexpr size_t kChunkFraming = 64u << 10;

// The answer of the task when no body slot came free in time.
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "X-Content-Type-Options: nosniff\r\nContent-Length: 12\r\nConnection: close\r\n\r\n"
    "server busy\n";

}  // namespace

// A connection without a request in progress, or whose request waits for its body.
struct Waiting {
  enum class Phase {
    Head,     // collecting the request head
    Idle,     // kept alive, no byte of the next request yet
    Body,     // the head is whole; the task reads the body
    Queued,   // the head is whole; the body waits unread for a body slot
    Closing,  // answered and shut for writing: what still comes is read and dropped
  };
  int fd = -1;
  std::string buf;
  Clock::time_point deadline;  // the end of the phase (Body: the time the body is late)
  Phase phase = Phase::Head;
  size_t served = 0;  // requests answered on it so far
  uint64_t order = 0;
  size_t looked = 0;   // Head: bytes of buf already searched for the head's end
  size_t headEnd = 0;  // once the head is whole: its length in buf
  BodyPlan plan;
  bool chunked = false;
  ChunkedEnd chunks;
  BodyPace pace;
  bool slot = false;  // goes to its worker with a body slot
};

struct GatedServer::Gate {
  Gate(GatedServer& s, size_t workers, BodyLimit limit, ConnTiming timing)
      : svr(s), t(timing), pool(std::make_unique<httplib::ThreadPool>(workers)),
        limitOf(std::move(limit)) {
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    waiter = std::thread([this] { waitLoop(); });
  }

  // A connection from the accept loop or back from a worker.
  void offer(Waiting w) {
    {
      MutexLock lk(mu);
      w.order = next++;
      incoming.push_back(std::move(w));
    }
    wakeUp();
  }

  void wakeUp() {
    char b = 1;
    (void)!::write(wake[1], &b, 1);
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
    GateStream strm(w.fd, std::move(w.buf), t, w.slot ? &w.pace : nullptr);
    const bool last = w.served + 1 >= t.maxRequests;
    bool closed = false;
    tlCloseAfter = false;
    bool ok = svr.process_request(strm, last, closed, [&](httplib::Request& req) {
      req.headers.erase(kConnectionSocketHeader);
      req.set_header(kConnectionSocketHeader, std::to_string(w.fd));
    });
    if (w.slot) {
      bodyReaders--;
      wakeUp();  // a request may be waiting for the slot
    }
    Waiting again;
    again.fd = w.fd;
    again.served = w.served + 1;
    if (strm.broken()) return close(again);
    if (!ok || closed || last || tlCloseAfter) {
      // Closing with unread bytes (a refused body) would reset the connection, and the client
      // could lose the answer before reading it: the answer ends with our side shut, and the
      // rest is drained by the waiting task.
      beginClosing(again, Clock::now());
      return offer(std::move(again));
    }
    again.buf = strm.takeBuffered();
    again.phase = again.buf.empty() ? Waiting::Phase::Idle : Waiting::Phase::Head;
    again.deadline = Clock::now() + (again.buf.empty() ? t.idle : t.head);
    offer(std::move(again));
  }

  void beginClosing(Waiting& w, Clock::time_point now) const {
    ::shutdown(w.fd, SHUT_WR);
    w.buf.clear();
    w.phase = Waiting::Phase::Closing;
    w.deadline = now + t.linger;
  }

  // What the waiting task does with a connection after a look at it.
  enum class Step { Keep, Dispatch, Close };

  Step advance(Waiting& w, Clock::time_point now) {
    using Phase = Waiting::Phase;
    switch (w.phase) {
      case Phase::Head:
        if (headWhole(w)) return headDone(w, now);
        return now >= w.deadline || w.buf.size() > t.maxHead ? Step::Close : Step::Keep;
      case Phase::Body:
        return bodyStep(w, now);
      case Phase::Queued:
        return queuedStep(w, now);
      case Phase::Idle:
      case Phase::Closing:
        break;
    }
    return now >= w.deadline ? Step::Close : Step::Keep;
  }

  // Looks for the head's end in what came since the last look.
  static bool headWhole(Waiting& w) {
    size_t at = w.buf.find("\r\n\r\n", w.looked > 3 ? w.looked - 3 : 0);
    w.looked = w.buf.size();
    if (at == std::string::npos) return false;
    w.headEnd = at + 4;
    return true;
  }

  // The head is whole: its body decides who reads it.
  Step headDone(Waiting& w, Clock::time_point now) {
    HeadFacts h = headFacts(std::string_view(w.buf).substr(0, w.headEnd));
    size_t limit = limitOf ? limitOf(h.method, h.path, h.hasLength) : svr.payload_max_length_;
    w.plan = planBody(h, limit, t.readAhead);
    w.chunked = h.framing == HeadFacts::Chunked;
    switch (w.plan.reader) {
      case BodyReader::None:
        return Step::Dispatch;
      case BodyReader::Gate:
        w.phase = Waiting::Phase::Body;
        w.pace.begin(now, w.plan.expected);
        w.pace.add(w.buf.size() - w.headEnd, now);
        return bodyStep(w, now);
      case BodyReader::Worker:
        w.phase = Waiting::Phase::Queued;
        w.deadline = now + t.bodyQueue;
        return queuedStep(w, now);
    }
    return Step::Close;
  }

  // The task reads the body: the request goes to a worker once the body is whole, or once it is
  // more than the route takes or framed past reason (the worker answers from what is here).
  Step bodyStep(Waiting& w, Clock::time_point now) {
    std::string_view body = std::string_view(w.buf).substr(w.headEnd);
    if (!w.chunked && body.size() >= w.plan.expected) return Step::Dispatch;
    if (w.chunked) {
      w.chunks.scan(body);
      if (w.chunks.done() || w.chunks.broken() || w.chunks.data() > w.plan.expected ||
          body.size() > 2 * w.plan.expected + kChunkFraming) {
        return Step::Dispatch;
      }
    }
    w.deadline = w.pace.lateAt(t);
    return now >= w.deadline ? Step::Close : Step::Keep;
  }

  // The body waits for a slot: it goes to a worker once one is free, and is refused as busy when
  // none came in time.
  Step queuedStep(Waiting& w, Clock::time_point now) {
    if (bodyReaders < t.bodyWorkers) {
      bodyReaders++;
      w.slot = true;
      w.pace.begin(now, w.plan.expected);
      w.pace.add(w.buf.size() - w.headEnd, now);
      return Step::Dispatch;
    }
    if (now < w.deadline) return Step::Keep;
    (void)!::send(w.fd, kBusyAnswer.data(), kBusyAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    beginClosing(w, now);
    return Step::Keep;
  }

  // Too many: the connections waiting longest make room (closing ones are among them). Holding
  // too many bytes: the connections holding most make room.
  void makeRoom(std::vector<Waiting>& waiting) {
    if (waiting.size() > t.maxWaiting) {
      std::sort(waiting.begin(), waiting.end(),
                [](const Waiting& a, const Waiting& b) { return a.order < b.order; });
      dropFront(waiting, waiting.size() - t.maxWaiting);
    }
    size_t bytes = 0;
    for (const auto& w : waiting) bytes += w.buf.size();
    if (bytes <= t.maxBuffered) return;
    std::sort(waiting.begin(), waiting.end(),
              [](const Waiting& a, const Waiting& b) { return a.buf.size() > b.buf.size(); });
    size_t drop = 0;
    while (drop < waiting.size() && bytes > t.maxBuffered) bytes -= waiting[drop++].buf.size();
    dropFront(waiting, drop);
  }

  void dropFront(std::vector<Waiting>& waiting, size_t n) {
    for (size_t i = 0; i < n; i++) close(waiting[i]);
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<ptrdiff_t>(n));
  }

  void waitLoop() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> fds;
    char chunk[16384];
    while (!stop) {
      {
        MutexLock lk(mu);
        for (auto& w : incoming) waiting.push_back(std::move(w));
        incoming.clear();
      }
      makeRoom(waiting);
      auto now = Clock::now();
      Clock::time_point soonest = now + std::chrono::seconds(1);
      fds.clear();
      fds.push_back(pollfd{wake[0], POLLIN, 0});
      // A connection back from a worker may hold a whole next request already; one waiting for
      // a body slot is not read.
      bool ready = false;
      for (const auto& w : waiting) {
        bool queued = w.phase == Waiting::Phase::Queued;
        fds.push_back(pollfd{queued ? -1 : w.fd, POLLIN, 0});
        soonest = std::min(soonest, w.deadline);
        ready |= w.phase == Waiting::Phase::Head && w.looked < w.buf.size();
        ready |= queued && bodyReaders < t.bodyWorkers;
      }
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
          if (n > 0 && w.phase == Waiting::Phase::Closing) {
            // dropped
          } else if (n > 0) {
            if (w.phase == Waiting::Phase::Idle) {
              w.phase = Waiting::Phase::Head;
              w.deadline = now + t.head;
            }
            w.buf.append(chunk, static_cast<size_t>(n));
            if (w.phase == Waiting::Phase::Body) w.pace.add(static_cast<size_t>(n), now);
          } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            close(w);
            continue;
          }
        }
        switch (advance(w, now)) {
          case Step::Keep:
            keep.push_back(std::move(w));
            break;
          case Step::Dispatch:
            dispatch(std::move(w));
            break;
          case Step::Close:
            close(w);
            break;
        }
      }
      waiting.swap(keep);
    }
    for (auto& w : waiting) close(w);
  }

  GatedServer& svr;
  const ConnTiming t;
  std::unique_ptr<httplib::ThreadPool> pool;
  Mutex mu;
  std::vector<Waiting> incoming GUARDED_BY(mu);  // handed over, not yet taken by the waiting task
  uint64_t next GUARDED_BY(mu) = 0;               // arrival order, for making room
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
  std::thread waiter;
  BodyLimit limitOf;
  std::atomic<size_t> bodyReaders{0};  // workers holding a body slot
};

GatedServer::GatedServer(size_t workers, BodyLimit limitOf, ConnTiming t) {
  new_task_queue = [] { return new HandOver; };
  set_keep_alive_timeout(static_cast<time_t>(t.idle.count() / 1000));
  set_keep_alive_max_count(t.maxRequests);
  set_logger([](const httplib::Request&, const httplib::Response& res) {
    if (res.get_header_value("Connection") == "close") tlCloseAfter = true;
  });
  gate_ = std::make_shared<Gate>(*this, workers, std::move(limitOf), t);
}

GatedServer::~GatedServer() {
  gate_->stop = true;
  gate_->wakeUp();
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
  // httplib writes an answer's head and its body in two sends. With Nagle's rule the body would
  // wait for the client's acknowledgement of the head, which a browser delays by 40 ms: every
  // module, style sheet and answer of a page would take that long.
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  Waiting w;
  w.fd = sock;
  w.deadline = Clock::now() + gate_->t.head;
  gate_->offer(std::move(w));
  return true;
}

}  // namespace kvr
