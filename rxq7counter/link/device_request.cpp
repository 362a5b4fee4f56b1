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
  std::lock_guard one(mu_);
  auto w = std::make_shared<waiterQ>();
  {
    std::lock_guard lk(wmu_);
    waiter_ = w;
  }
  struct Uninstall {
    devReq* d;
    ~Uninstall() {
      std::lock_guard lk(d->wmu_);
      d->waiter_.reset();
    }
  } uninstall{this};

  // The time-out covers the write: a board that does not take the bytes fails the request in time.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto wr = port.Write(command + "\r\n", timeout);
  if (!wr.ok()) return R::fail(wr.err);

  std::unique_lock lk(w->m);
  for (;;) {
    while (!w->lines.empty()) {
      std::string line = std::move(w->lines.front());
      w->lines.pop_front();
      if (startsWith(line, prefix)) return R{line, ""};
      if (startsWith(line, "$ERR,")) return R::fail(deviceErrorText(line));
    }
    if (w->cv.wait_until(lk, deadline) == std::cv_status::timeout && w->lines.empty()) {
      return R::fail(kNoReply);
    }
  }
}

void devReq::deliver(const std::string& line) {
  std::shared_ptr<waiterQ> w;
  {
    std::lock_guard lk(wmu_);
    w = waiter_;
  }
  if (!w) return;
  {
    std::lock_guard lk(w->m);
    if (w->lines.size() >= kWaiterRoom) return;
    w->lines.push_back(line);
  }
  w->cv.notify_one();
}

}  // namespace kvr
