#include "live/stream_hub.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/jsonio.h"

#if !defined(MSG_NOSIGNAL)
#define MSG_NOSIGNAL 0  // macOS: the socket is set to SO_NOSIGPIPE instead (attach)
#endif

namespace kvr {

std::string passText(const PassCopy& p) {
  std::string out;
  if (!p.info.empty()) out += sseFrame("info", p.info);
  for (const auto& c : p.data) {
    out += "event: data\ndata: ";
    out += dataMsgText(c);
    out += "\n\n";
  }
  for (const auto& e : p.events) out += sseFrame("alarm", jsonio::encode(nlohmann::ordered_json(e)));
  return out;
}

bool sameSent(const StreamClient& a, const StreamClient& b) {
  for (size_t i = 0; i < a.sent.size(); i++) {
    const SentMachine &x = a.sent[i], &y = b.sent[i];
    if (x.epoch != y.epoch || x.ver != y.ver || x.hist != y.hist || x.pts != y.pts) return false;
  }
  return a.lastSeq == b.lastSeq && a.lastInfo == b.lastInfo;
}

// --- HubClient

HubFrame HubFrame::of(std::string text) {
  char head[24];
  int n = std::snprintf(head, sizeof head, "%zx\r\n", text.size());
  auto chunk = std::make_shared<std::string>();
  chunk->reserve(static_cast<size_t>(n) + text.size() + 2);
  chunk->append(head, static_cast<size_t>(n));
  chunk->append(text);
  chunk->append("\r\n");
  return HubFrame{std::make_shared<const std::string>(std::move(text)), std::move(chunk)};
}

void HubClient::attach(int fd, std::chrono::milliseconds writeLimit) {
#if defined(SO_NOSIGPIPE)
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  MutexLock lk(m_);
  socket_ = Socket{fd, writeLimit};
}

void HubClient::waitForHubSend(MutexLock& lk) {
  if (!sending_) return;
  sendWaiters_++;
  sendDone_.wait(lk, [this]() REQUIRES(m_) { return !sending_; });
  sendWaiters_--;
}

void HubClient::detach() {
  MutexLock lk(m_);
  waitForHubSend(lk);
  socket_.fd = -1;
  failed_ = true;
}

bool HubClient::waitPosted(std::stop_token st, TimePoint deadline) {
  MutexLock lk(m_);
  cv_.wait_until(lk, st, deadline, [this]() REQUIRES(m_) { return !out_.empty() || failed_; });
  return !out_.empty() && !failed_;
}

bool HubClient::gone() {
  MutexLock lk(m_);
  return failed_;
}

HubClient::Socket HubClient::beginWrite() {
  MutexLock lk(m_);
  waitForHubSend(lk);  // a send of the hub does not wait: short
  writing_ = true;
  return socket_;
}

void HubClient::endWrite(bool ok) {
  std::shared_ptr<wakeQ> arm;
  {
    MutexLock lk(m_);
    writing_ = false;
    held_ = false;
    if (!ok) failed_ = true;
    if (out_.empty()) stalled_ = false;
    if (off_ && out_.empty()) arm = arm_;
  }
  if (arm) arm->offer();
}

// Blocking writes of the stream's thread, each wait for room bounded by the write limit.
bool HubClient::sendAll(const Socket& s, const char* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::send(s.fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd pf{s.fd, POLLOUT, 0};
    int w = ::poll(&pf, 1, static_cast<int>(s.writeLimit.count()));
    if (w <= 0 || (pf.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
  }
  return true;
}

bool HubClient::write(const std::string& text, const SinkWrite& sink) {
  if (gone()) return false;
  if (text.empty()) return true;
  Socket sock = beginWrite();
  bool ok;
  if (sock.fd >= 0) {
    HubFrame f = HubFrame::of(text);
    ok = sendAll(sock, f.chunk->data(), f.chunk->size());
  } else {
    ok = sink(text);
  }
  endWrite(ok);
  return ok;
}

bool HubClient::writePosted(const SinkWrite& sink) {
  std::vector<Piece> out;
  Socket sock;
  {
    // Taken and marked as being written at once: the hub must not send anything newer before
    // these.
    MutexLock lk(m_);
    waitForHubSend(lk);
    if (failed_) return false;
    out.swap(out_);
    pending_ = 0;
    if (out.empty()) {
      held_ = false;
      return true;
    }
    writing_ = true;
    sock = socket_;
  }
  bool ok = true;
  if (sock.fd >= 0) {
    // What the hub could not send, then the chunks it left whole: framed already.
    if (out.size() == 1) {
      const std::string& c = *out[0].f.chunk;
      ok = sendAll(sock, c.data() + out[0].sent, c.size() - out[0].sent);
    } else {
      std::string all;
      for (const auto& p : out) all.append(*p.f.chunk, p.sent);
      ok = sendAll(sock, all.data(), all.size());
    }
  } else if (out.size() == 1) {
    ok = sink(*out[0].f.text);
  } else {
    std::string all;
    for (const auto& p : out) all += *p.f.text;
    ok = sink(all);
  }
  endWrite(ok);
  return ok;
}

void HubClient::post(const HubFrame& f) {
  MutexLock lk(m_);
  if (socket_.fd >= 0 && !writing_ && !held_ && out_.empty() && !failed_) {
    // Idle: one send that does not wait, outside the client's mutex (the stream's thread waits
    // for it before it writes).
    sending_ = true;
    const int fd = socket_.fd;
    lk.unlock();
    ssize_t r = ::send(fd, f.chunk->data(), f.chunk->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    int err = r < 0 ? errno : 0;
    lk.lock();
    sending_ = false;
    if (sendWaiters_ > 0) sendDone_.notify_all();
    if (static_cast<size_t>(r) == f.chunk->size()) return;  // the stream's thread sleeps on
    if (r < 0 && err != EAGAIN && err != EWOULDBLOCK && err != EINTR) {
      failed_ = true;
    } else {
      // The socket is full: the client reads slower than it is written to.
      size_t sent = r > 0 ? static_cast<size_t>(r) : 0;
      pending_ += f.chunk->size() - sent;
      out_.push_back(Piece{f, sent});
      stalled_ = true;
    }
  } else {
    pending_ += f.chunk->size();
    out_.push_back(Piece{f, 0});
  }
  lk.unlock();
  cv_.notify_all();
}

bool HubClient::lagging() {
  MutexLock lk(m_);
  return writing_ || stalled_ || pending_ > kMaxPending;
}

void HubClient::setOff(bool off, std::shared_ptr<wakeQ> arm) {
  MutexLock lk(m_);
  off_ = off;
  arm_ = off ? std::move(arm) : nullptr;
}

// --- StreamHub

void StreamHub::addLocked(const std::shared_ptr<HubClient>& c) { clients_.push_back(c); }

void StreamHub::removeLocked(const std::shared_ptr<HubClient>& c) {
  auto it = std::find(clients_.begin(), clients_.end(), c);
  if (it == clients_.end()) return;
  *it = std::move(clients_.back());
  clients_.pop_back();
}

bool StreamHub::startLocked() {
  if (started_) return false;
  started_ = true;
  return true;
}

bool StreamHub::anyInStepLocked(const HubClient* except) const {
  for (const auto& c : clients_) {
    if (c.get() != except && c->joined && c->inStep) return true;
  }
  return false;
}

void StreamHub::joinLocked(const std::shared_ptr<HubClient>& c) {
  c->joined = true;
  // Nobody in step: the shared record is nobody's, so it may start from this client's.
  if (!anyInStepLocked(c.get())) shared_ = c->state;
  if (sameSent(c->state, shared_)) {
    c->inStep = true;
    c->setOff(false, nullptr);
    return;
  }
  // Something changed since the last window (which is then armed already): this client's pass of
  // its own comes with the next one.
  c->inStep = false;
  c->setOff(true, window_);
  window_->offer();
}

StreamHub::Window StreamHub::closeLocked(const PassFn& pass) {
  Window w;
  std::vector<std::shared_ptr<HubClient>> offIdle;
  for (const auto& c : clients_) {
    if (!c->joined) continue;
    bool lagging = c->lagging();
    if (c->inStep) {
      if (!lagging) {
        w.inStep.push_back(c);
      } else {
        // Its last frame is still being written: once written, it has what the shared record
        // says now, before this window.
        c->state = shared_;
        c->inStep = false;
        c->setOff(true, window_);
      }
    } else if (!lagging) {
      offIdle.push_back(c);
    }
  }
  bool sharedNow = !w.inStep.empty();
  if (sharedNow) w.shared = pass(shared_);
  for (auto& c : offIdle) {
    PassCopy p = pass(c->state);
    if (!sharedNow) {
      shared_ = c->state;  // nobody was in step: the record starts from the first caught up
      sharedNow = true;
    }
    if (sameSent(c->state, shared_)) {
      c->inStep = true;
      c->setOff(false, nullptr);
    } else {
      window_->offer();  // stays off the path for another pass of its own
    }
    w.catchUps.emplace_back(std::move(c), std::move(p));
  }
  return w;
}

void StreamHub::deliver(Window& w) {
  if (!w.inStep.empty() && !w.shared.empty()) {
    HubFrame f = HubFrame::of(passText(w.shared));
    for (const auto& c : w.inStep) c->post(f);
  }
  for (auto& [c, p] : w.catchUps) {
    if (!p.empty()) c->post(HubFrame::of(passText(p)));
  }
}

void runHub(const HubIo& io, std::chrono::milliseconds coalesce) {
  while (io.wait()) {
    io.sleep(coalesce);
    io.close();
  }
}

}  // namespace kvr
