#include "emu_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace emu {

Line::~Line() { hangup(); }

std::string Line::open() {
  std::lock_guard lk(mu_);
  int m = -1, s = -1;
  char name[256];
  if (openpty(&m, &s, name, nullptr, nullptr) != 0) return std::string("openpty: ") + std::strerror(errno);
  termios t{};
  if (tcgetattr(s, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    tcsetattr(s, TCSANOW, &t);
  }
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  fcntl(m, F_SETFD, FD_CLOEXEC);
  fcntl(s, F_SETFD, FD_CLOEXEC);
  std::string tmp = link_ + ".tmp." + std::to_string(getpid());
  ::unlink(tmp.c_str());
  if (::symlink(name, tmp.c_str()) != 0 || ::rename(tmp.c_str(), link_.c_str()) != 0) {
    std::string e = link_ + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    close(m);
    close(s);
    return e;
  }
  master_ = m;
  slave_ = s;
  dev_ = name;
  if (stalled_) tcflow(slave_, TCOOFF);
  return "";
}

void Line::stall(bool on) {
  std::lock_guard lk(mu_);
  stalled_ = on;
  // Output stopped on the computer's side: a write there finds no room and waits (a
  // non-blocking one gets EAGAIN) until the output is started again.
  if (slave_ >= 0) tcflow(slave_, on ? TCOOFF : TCOON);
}

void Line::hangup() {
  std::lock_guard lk(mu_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = -1;
}

void Line::sendRaw(const std::string& bytes) {
  std::lock_guard lk(mu_);
  if (master_ < 0) return;
  size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    ssize_t k = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (k > 0) {
      done += static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    // Nobody reads and the line's buffer is full: a line that has not begun is lost whole; one
    // that has begun gets a second to finish, so lines are seldom cut.
    if (k < 0 && errno == EAGAIN && done > 0 && ++stalls < 50) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 20);
      continue;
    }
    return;
  }
}

bool Line::pump(int timeoutMs, const std::function<void(const std::string&)>& onBytes) {
  int fd;
  {
    std::lock_guard lk(mu_);
    fd = master_;
  }
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return true;
  char buf[512];
  std::string got;
  {
    std::lock_guard lk(mu_);
    if (master_ != fd) return master_ >= 0;
    ssize_t k = ::read(fd, buf, sizeof buf);
    if (k > 0) got.assign(buf, static_cast<size_t>(k));
  }
  if (got.empty()) {
    // Nobody holds the other side right now (Linux reports that as an error): wait a little.
    ::usleep(20000);
    return true;
  }
  onBytes(got);
  return true;
}

}  // namespace emu
