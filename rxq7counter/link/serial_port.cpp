#include "link/serial_port.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <set>

#include "base/file_error.h"
#include "base/mutex.h"

namespace kvr {

void to_json(nlohmann::ordered_json& j, const PortInfo& p) {
  j = nlohmann::ordered_json{{"name", p.name}, {"desc", p.desc}};
}

namespace {

// Linux's stable names of USB serial adapters: they stay the same when a board comes back under
// another /dev/ttyUSB number.
constexpr const char* kStableNames = "/dev/serial/by-id/*";
constexpr const char* kPatterns[] = {
    "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/rfcomm*", "/dev/pts/[0-9]*", "/dev/tty.*", "/dev/cu.*",
};

// Why a port cannot be used, as the console shows it after the path: a port's causes in its own
// words (EIO on a terminal is the other end hanging up), the file causes as base/file_error says
// them.
std::string portReason(int e) {
  switch (e) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return "ポートが見つかりません";
    case EBUSY: return "ほかのプログラムが使っています";
    case EIO: return "接続が切れました";
    default: return errnoReason(e);
  }
}

std::string errnoText(const std::string& path, int e) { return path + ": " + portReason(e); }

// The error of a read or write on a port that was closed.
constexpr const char* kClosed = "closed";

speed_t speedConst(int speed) {
  switch (speed) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

// Raw mode, no echo, the speed; receiver on, modem lines ignored, no flow control. Failures are ignored: the
// device is then used with its current line settings.
void setLine(int fd, int speed) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
#ifdef CRTSCTS
  // No hardware flow control: a board that never raises CTS would make every command's write
  // wait until its deadline.
  t.c_cflag &= ~CRTSCTS;
#endif
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  speed_t s = speedConst(speed);
  if (s != B0) {
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
  }
  if (tcsetattr(fd, TCSANOW, &t) != 0 && s != B0) {
    // Some devices (pseudo-terminals on some systems) refuse the speed: keep raw mode at least.
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
}

// A serial device file, non-blocking: a read waits in poll() for data or the wake pipe, a write
// waits in poll() for room or the wake pipe, so neither can hang in the kernel. Close() only wakes
// the reader and any waiting writer and refuses further writes; the file itself is closed when the
// last holder lets go of the port, so its number can never be reused under a read or write still
// running in another task.
class filePort : public Port {
 public:
  filePort(int fd, int wake[2], std::string path) : fd_(fd), path_(std::move(path)) {
    wakeR_ = wake[0];
    wakeW_ = wake[1];
  }
  ~filePort() override {
    ::close(fd_);
    ::close(wakeR_);
    ::close(wakeW_);
  }

  std::string Close() override {
    if (closed_.exchange(true)) return "already closed";
    char b = 1;
    (void)!::write(wakeW_, &b, 1);
    return "";
  }

  Result<size_t> Read(char* buf, size_t n) override {
    for (;;) {
      if (closed_) return Result<size_t>::fail(kClosed);
      pollfd p[2] = {{fd_, POLLIN, 0}, {wakeR_, POLLIN, 0}};
      int r = ::poll(p, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return Result<size_t>::fail(errnoText(path_, errno));
      }
      if (closed_ || (p[1].revents & POLLIN)) return Result<size_t>::fail(kClosed);
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        ssize_t k = ::read(fd_, buf, n);
        if (k > 0) return Result<size_t>{static_cast<size_t>(k), ""};
        if (k == 0) return Result<size_t>::fail(errnoText(path_, EIO));  // hung up
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return Result<size_t>::fail(errnoText(path_, errno));
      }
    }
  }

  Result<size_t> Write(std::string_view data, std::chrono::milliseconds limit) override {
    using clock = std::chrono::steady_clock;
    // Bounded so that the deadline cannot overflow; no caller waits anywhere near as long.
    limit = std::clamp(limit, std::chrono::milliseconds(0),
                       std::chrono::milliseconds(std::chrono::hours(24)));
    const auto deadline = clock::now() + limit;
    // One command at a time, never interleaved; a command stuck behind an earlier one counts its
    // wait against its own limit.
    if (!takeWriteTurn(deadline)) return Result<size_t>::fail(kWriteTimeout);
    WriteTurn turn(*this);
    if (closed_) return Result<size_t>::fail(kClosed);
    size_t done = 0;
    while (done < data.size()) {
      ssize_t k = ::write(fd_, data.data() + done, data.size() - done);
      if (k > 0) {
        done += static_cast<size_t>(k);
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        return Result<size_t>{done, errnoText(path_, errno)};
      }
      // The device takes no more bytes now (flow stopped, its buffer full): wait until it does,
      // the port is closed or the time is up. A hang-up or an error shows in the next write.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
      if (left.count() <= 0) return Result<size_t>{done, kWriteTimeout};
      pollfd p[2] = {{fd_, POLLOUT, 0}, {wakeR_, POLLIN, 0}};
      if (::poll(p, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
        return Result<size_t>{done, errnoText(path_, errno)};
      }
      if (closed_) return Result<size_t>{done, kClosed};
    }
    return Result<size_t>{done, ""};
  }

 private:
  int fd_;
  int wakeR_ = -1, wakeW_ = -1;
  std::string path_;
  std::atomic<bool> closed_{false};
  // The write turn: a writer holds it for the whole of one write (the write itself runs without
  // the mutex, which only guards whose turn it is).
  bool takeWriteTurn(std::chrono::steady_clock::time_point deadline) {
    MutexLock lk(turnMu_);
    if (!turnFree_.wait_until(lk, deadline, [this]() REQUIRES(turnMu_) { return !writing_; })) {
      return false;
    }
    writing_ = true;
    return true;
  }
  struct WriteTurn {
    explicit WriteTurn(filePort& p) : port(p) {}
    ~WriteTurn() {
      {
        MutexLock lk(port.turnMu_);
        port.writing_ = false;
      }
      port.turnFree_.notify_one();
    }
    filePort& port;
  };

  Mutex turnMu_;
  std::condition_variable_any turnFree_;
  bool writing_ GUARDED_BY(turnMu_) = false;
};

}  // namespace

std::string notDeviceError(const std::string& path) {
  return path + ": シリアルデバイスではありません";
}

namespace {

// The paths matching root + pattern, sorted, with root taken off again.
std::vector<std::string> globUnder(const std::string& root, const char* pattern) {
  std::vector<std::string> out;
  std::string full = root + pattern;
  glob_t g{};
  if (::glob(full.c_str(), 0, nullptr, &g) == 0) {
    for (size_t k = 0; k < g.gl_pathc; k++) out.push_back(std::string(g.gl_pathv[k]).substr(root.size()));
  }
  ::globfree(&g);
  return out;
}

// The device a stable name points at (below root, root taken off), or "" for a dangling one.
std::string linkTarget(const std::string& root, const std::string& name) {
  std::error_code ec;
  const std::string base = root.empty() ? "" : std::filesystem::canonical(root, ec).string();
  auto target = std::filesystem::canonical(root + name, ec).string();
  if (ec || target.size() < base.size() || target.compare(0, base.size(), base) != 0) return "";
  return target.substr(base.size());
}

}  // namespace

std::vector<PortInfo> listPortsUnder(const std::string& root) {
  std::vector<PortInfo> out;
  std::set<std::string> named;  // devices listed under their stable name
  for (const auto& name : globUnder(root, kStableNames)) {
    std::string target = linkTarget(root, name);
    if (target.empty()) continue;
    named.insert(target);
    out.push_back({name, target});
  }
  for (const char* pat : kPatterns) {
    for (auto& name : globUnder(root, pat)) {
      if (!named.contains(name)) out.push_back({std::move(name), ""});
    }
  }
  return out;
}

std::vector<PortInfo> ListPorts() { return listPortsUnder(""); }

Result<std::shared_ptr<Port>> OpenPort(const std::string& path, int speed) {
  using R = Result<std::shared_ptr<Port>>;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return R::fail(errnoText(path, errno));
  if (!S_ISCHR(st.st_mode)) return R::fail(notDeviceError(path));
  // Non-blocking so that a device waiting for a carrier cannot hold the open, and it stays so: reads
  // and writes wait in poll() where Close can wake them.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return R::fail(errnoText(path, errno));
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {  // replaced between the two looks
    ::close(fd);
    return R::fail(notDeviceError(path));
  }
  setLine(fd, speed);
  int wake[2];
  if (::pipe(wake) != 0) {
    int e = errno;
    ::close(fd);
    return R::fail(errnoText(path, e));
  }
  for (int w : wake) ::fcntl(w, F_SETFD, FD_CLOEXEC);
  return R{std::make_shared<filePort>(fd, wake, path), ""};
}

}  // namespace kvr
