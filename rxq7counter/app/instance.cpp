#include "app/instance.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "base/jsonio.h"
#include "base/platform.h"

namespace kvr {

bool probePort(int port, int timeoutMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (rc == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return ok;
}

namespace {

constexpr long kClientTimeoutMs = 2000;
constexpr size_t kMaxAnswer = 1u << 20;

size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  size_t bytes = size * n;
  if (out->size() + bytes > kMaxAnswer) return 0;  // ends the transfer with an error
  out->append(data, bytes);
  return bytes;
}

// One request: the answer's status code, 0 when no answer came (a transport error).
long request(const std::string& url, bool post, std::string& body) {
  CURL* h = curl_easy_init();
  if (!h) return 0;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kClientTimeoutMs);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_slist* headers = nullptr;
  if (post) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "{}");
  }
  long status = 0;
  if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return status;
}

bool isSuccess(long status) { return status >= 200 && status < 300; }

}  // namespace

std::string runningVersion(int port) {
  std::string body;
  if (request("http://localhost:" + std::to_string(port) + "/api/info", false, body) == 0) return "?";
  auto j = jsonio::parse(body);
  if (!j.ok() || !j.value.is_object()) return "?";
  auto it = j.value.find("version");
  if (it == j.value.end() || !it->is_string()) return "?";
  std::string v = it->get<std::string>();
  return v.empty() ? "?" : v;
}

bool stopRunning(int port) {
  std::string body;
  // A core that refuses (no answer, or one that is not a success) stays: no use waiting for it.
  if (!isSuccess(request("http://localhost:" + std::to_string(port) + "/api/quit", true, body))) return false;
  for (int attempt = 0; attempt < 50; attempt++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!probePort(port, 200)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return true;
    }
  }
  return false;
}

namespace {

constexpr auto kFolderWait = std::chrono::seconds(10);
constexpr auto kFolderPoll = std::chrono::milliseconds(100);

// Tries to take the folder until until() is true or the wait is over; Busy when it never came.
FolderLock takeWithin(const std::string& dir, const std::function<bool()>& until) {
  const auto end = std::chrono::steady_clock::now() + kFolderWait;
  while (true) {
    FolderLock l = FolderLock::take(dir);
    if (l.state() != FolderLock::State::Busy || until() || std::chrono::steady_clock::now() >= end)
      return l;
    std::this_thread::sleep_for(kFolderPoll);
  }
}

}  // namespace

FolderClaim claimDataFolder(const std::string& dir, const std::string& version,
                            const std::function<void(const FolderHolder&)>& replacing) {
  FolderClaim c;
  c.lock = takeWithin(dir, [&] { return (c.holder = folderHolder(dir)).port > 0; });
  // The holder may have ended just after it was read about (its text stays behind).
  if (c.lock.state() == FolderLock::State::Busy) c.lock = FolderLock::take(dir);
  if (c.lock.state() != FolderLock::State::Busy) return c;
  if (c.holder.port == 0 || c.holder.version == version) {
    c.outcome = FolderClaim::Outcome::InUse;
    return c;
  }
  replacing(c.holder);
  if (stopRunning(c.holder.port)) c.lock = takeWithin(dir, [] { return false; });
  if (c.lock.state() == FolderLock::State::Busy) c.outcome = FolderClaim::Outcome::NotStopped;
  return c;
}

// The banner shows the address either way: a browser that does not open is passed over.
void openBrowser(const std::string& url) { (void)platform::openURL(url); }

void openFolder(const std::string& path) { (void)platform::showFolder(path); }

}  // namespace kvr
