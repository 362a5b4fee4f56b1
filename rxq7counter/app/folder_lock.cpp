#include "app/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/platform.h"

namespace kvr {

namespace {

// A holder writes a few dozen bytes; anything much larger is not ours.
constexpr size_t kMaxLockText = 4096;

std::string lockPath(const std::string& dir) { return dir + "/" + kFolderLockFile; }

}  // namespace

FolderHolder folderHolder(const std::string& dir) {
  FolderHolder h;
  std::string err;
  std::string text = readFile(lockPath(dir), err, kMaxLockText);
  if (!err.empty()) return h;
  auto j = jsonio::parse(text);
  if (!j.ok() || !j.value.is_object()) return h;
  auto port = j.value.find("port");
  auto version = j.value.find("version");
  if (port == j.value.end() || !port->is_number_integer() || version == j.value.end() ||
      !version->is_string())
    return h;
  int64_t p = port->get<int64_t>();
  if (p < 1 || p > 65535) return h;
  h.port = static_cast<int>(p);
  h.version = version->get<std::string>();
  return h;
}

FolderLock FolderLock::take(const std::string& dir) {
  FolderLock l;
  l.path_ = lockPath(dir);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // an error shows in the open below
  auto f = platform::lockFile(l.path_);
  switch (f.state) {
    case platform::FileLock::State::Held:
      l.state_ = State::Held;
      l.fd_ = f.fd;
      // What an earlier holder wrote is no longer true.
      if (::ftruncate(l.fd_, 0) != 0) l.err_ = std::strerror(errno);
      break;
    case platform::FileLock::State::Busy:
      l.state_ = State::Busy;
      break;
    case platform::FileLock::State::Failed:
      l.state_ = State::Failed;
      l.err_ = f.err;
      break;
  }
  return l;
}

FolderLock::FolderLock(FolderLock&& o) noexcept
    : state_(o.state_), fd_(o.fd_), path_(std::move(o.path_)), err_(std::move(o.err_)) {
  o.fd_ = -1;
  o.state_ = State::Failed;
}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
  if (this != &o) {
    release();
    state_ = o.state_;
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    err_ = std::move(o.err_);
    o.fd_ = -1;
    o.state_ = State::Failed;
  }
  return *this;
}

FolderLock::~FolderLock() { release(); }

std::string FolderLock::announce(int port, const std::string& version) const {
  if (fd_ < 0) return "";  // a folder that could not be locked has no lock file to tell
  jsonio::OJson j{{"port", port}, {"version", version}, {"pid", static_cast<int64_t>(::getpid())}};
  std::string text = jsonio::encode(j) + "\n";
  // Written in place: a new file renamed over this one would not carry the lock. A reader that
  // comes in between sees no port yet and asks again.
  if (::ftruncate(fd_, 0) != 0) return path_ + ": " + std::strerror(errno);
  for (size_t off = 0; off < text.size();) {
    ssize_t n = ::pwrite(fd_, text.data() + off, text.size() - off, static_cast<off_t>(off));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return path_ + ": " + std::strerror(n < 0 ? errno : EIO);
    off += static_cast<size_t>(n);
  }
  return "";
}

void FolderLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (state_ == State::Held) state_ = State::Failed;
}

}  // namespace kvr
