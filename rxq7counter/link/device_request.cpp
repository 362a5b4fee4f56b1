#include "link/device_request.h"

namespace kvr {

namespace {
constexpr size_t kWaiterRoom = 8;

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

std::string deviceErrorText(std::string_view errLine) {
  return "RX-Q7 エラー " + std::string(errLine);
}

bool isReply(std::string_view line) {
  for (std::string_view p : {"$ID,", "$AUTH,", "$SCNT,", "$ERR,", "$RAW,"}) {
    if (startsWith(line, p)) return true;
  }
  return false;
}

Result<std::string> devReq::request(Port& port, const std::string& command,
                                    const std::string& prefix, std::chrono::milliseconds timeout) {
  using R = Result<std::string>;
  {
    // One request at a time: the next waits for this one's turn to end.
    MutexLock lk(mu_);
    turnFree_.wait(lk, [this]() REQUIRES(mu_) { return !busy_; });
    busy_ = true;
  }
  struct EndTurn {
    devReq* d;
    ~EndTurn() { d->endTurn(); }
  } ending{this};

  // The time-out covers the write: a board that does not take the bytes fails the request in time.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto wr = port.Write(command + "\r\n", timeout);
  if (!wr.ok()) return R::fail(wr.err);

  MutexLock lk(mu_);
  for (;;) {
    while (!lines_.empty()) {
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      if (startsWith(line, prefix)) return R{line, ""};
      if (startsWith(line, "$ERR,")) return R::fail(deviceErrorText(line));
    }
    if (lineCame_.wait_until(lk, deadline) == std::cv_status::timeout && lines_.empty()) {
      return R::fail(kNoReply);
    }
  }
}

// Lines the request did not take go with its turn.
void devReq::endTurn() {
  {
    MutexLock lk(mu_);
    busy_ = false;
    lines_.clear();
  }
  turnFree_.notify_one();
}

void devReq::deliver(const std::string& line) {
  {
    MutexLock lk(mu_);
    if (!busy_ || lines_.size() >= kWaiterRoom) return;
    lines_.push_back(line);
  }
  lineCame_.notify_one();
}

}  // namespace kvr
