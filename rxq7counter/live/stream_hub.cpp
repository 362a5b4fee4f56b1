#include "live/stream_hub.h"

#include <algorithm>

#include "base/jsonio.h"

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

bool HubClient::waitPosted(std::stop_token st, TimePoint deadline) {
  std::unique_lock lk(m_);
  return cv_.wait_until(lk, st, deadline, [this] { return !out_.empty(); });
}

std::string HubClient::take() {
  std::vector<std::shared_ptr<const std::string>> out;
  {
    std::lock_guard lk(m_);
    out.swap(out_);
    pending_ = 0;
  }
  if (out.empty()) return {};
  if (out.size() == 1) return *out[0];
  std::string s;
  size_t n = 0;
  for (const auto& t : out) n += t->size();
  s.reserve(n);
  for (const auto& t : out) s += *t;
  return s;
}

void HubClient::beginWrite() {
  std::lock_guard lk(m_);
  writing_ = true;
}

void HubClient::endWrite() {
  std::shared_ptr<wakeQ> arm;
  {
    std::lock_guard lk(m_);
    writing_ = false;
    if (off_ && out_.empty()) arm = arm_;
  }
  if (arm) arm->offer();
}

void HubClient::post(std::shared_ptr<const std::string> text) {
  {
    std::lock_guard lk(m_);
    pending_ += text->size();
    out_.push_back(std::move(text));
  }
  cv_.notify_one();
}

bool HubClient::lagging() {
  std::lock_guard lk(m_);
  return writing_ || pending_ > kMaxPending;
}

void HubClient::setOff(bool off, std::shared_ptr<wakeQ> arm) {
  std::lock_guard lk(m_);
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
    auto text = std::make_shared<const std::string>(passText(w.shared));
    for (const auto& c : w.inStep) c->post(text);
  }
  for (auto& [c, p] : w.catchUps) {
    if (!p.empty()) c->post(std::make_shared<const std::string>(passText(p)));
  }
}

void runHub(const HubIo& io, std::chrono::milliseconds coalesce) {
  while (io.wait()) {
    io.sleep(coalesce);
    io.close();
  }
}

}  // namespace kvr
