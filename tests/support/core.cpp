/*
 * Runs the real core as a child process and talks to it over plain sockets. A Core makes a
 * temporary folder holding the data folder, stub openers and output files; start() spawns the
 * program there and retries on a new port if it lost the first one. The child's output is appended
 * to files, which both the readiness check and the tests read back. running() collects the exit
 * status, and wait(), stop() and the destructor build on it. request() opens a new connection for
 * each call and shares no state with other calls.
 */
#include "support/core.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kvrtest {

namespace fs = std::filesystem;

// Binding to port 0 makes the kernel pick a port, which getsockname() reads back. Nothing reserves
// it after the close, so another process can take it before the caller does; Core::start() allows
// for that.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// cond runs at least once, even with a deadline of zero, and once more after time is up, so a
// change at the last moment still counts. The time cond itself takes is not cut short.
bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return cond();
    std::this_thread::sleep_for(20ms);
  }
}

std::string Response::header(const std::string& name) const {
  std::string k = name;
  std::transform(k.begin(), k.end(), k.begin(), ::tolower);
  auto it = headers.find(k);
  return it == headers.end() ? "" : it->second;
}

// The last argument makes parse() return a discarded value instead of throwing; that becomes null,
// the same as a body that is literally null.
nlohmann::json Response::json() const {
  auto j = nlohmann::json::parse(body, nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

namespace {

// Each chunk is a hexadecimal length, a line break, the data and another line break. For
// "5\r\nhello\r\n0\r\n\r\n" the data starts at 3, pos moves to 3 + 5 + 2 = 10, and the length 0
// found there ends the loop. A body cut off midway gives the part that arrived.
std::string decodeChunked(const std::string& raw) {
  std::string out;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t eol = raw.find("\r\n", pos);
    if (eol == std::string::npos) break;
    size_t n = std::strtoul(raw.substr(pos, eol - pos).c_str(), nullptr, 16);
    pos = eol + 2;
    if (n == 0) break;
    out += raw.substr(pos, n);
    pos += n + 2;
  }
  return out;
}

}  // namespace

// Works in three steps: send the whole request, collect raw bytes until the peer closes or time
// runs out, then parse them. Each early return leaves the status at 0. An answer cut off after its
// head is still parsed, with the body as far as it came.
Response request(int port, const std::string& method, const std::string& path,
                 const std::string& body,
                 const std::vector<std::pair<std::string, std::string>>& headers,
                 std::chrono::milliseconds timeout) {
  Response r;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return r;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return r;
  }
  std::string req = method + " " + path + " HTTP/1.1\r\n";
  // These note which headers the caller supplied, in whatever letter case, so that the defaults
  // below are not added a second time.
  bool host = false, length = false;
  for (const auto& [k, v] : headers) {
    std::string lk = k;
    std::transform(lk.begin(), lk.end(), lk.begin(), ::tolower);
    if (lk == "host") {
      host = true;
      // host is already set here, so skipping the line also suppresses the default and the request
      // goes out with no Host at all.
      if (v.empty()) continue;
    }
    if (lk == "content-length" || lk == "transfer-encoding") length = true;
    req += k + ": " + v + "\r\n";
  }
  if (!host) req += "Host: localhost:" + std::to_string(port) + "\r\n";
  // A POST or PUT without a body still announces a length of 0. A caller's own Content-Length or
  // Transfer-Encoding goes out as given, even if it does not match the body.
  if (!length && (!body.empty() || method == "POST" || method == "PUT")) {
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  req += "Connection: close\r\n\r\n";
  req += body;
  for (size_t off = 0; off < req.size();) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error instead of a SIGPIPE that
    // would end the test program. After an error the answer is still read, since a server may
    // reply before taking the whole body.
    ssize_t n = ::send(fd, req.data() + off, req.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  std::string raw;
  auto end = std::chrono::steady_clock::now() + timeout;
  char buf[65536];
  while (true) {
    // Worked out anew each round, so the timeout covers the whole answer and not each piece of it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string::npos) return r;
  std::istringstream head(raw.substr(0, headEnd));
  std::string line;
  std::getline(head, line);
  // In "HTTP/1.1 200" the code starts at index 9 and ends at 11, so a shorter line cannot hold
  // one.
  if (line.size() < 12) return r;
  r.status = std::atoi(line.c_str() + 9);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first colon, so a value such as localhost:8080 stays whole. A header sent
    // twice keeps its last value.
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string k = line.substr(0, colon);
    std::transform(k.begin(), k.end(), k.begin(), ::tolower);
    std::string v = line.substr(colon + 1);
    v.erase(0, v.find_first_not_of(' '));
    r.headers[k] = v;
  }
  r.body = raw.substr(headEnd + 4);
  if (r.header("transfer-encoding") == "chunked") r.body = decodeChunked(r.body);
  return r;
}

// ---------------------------------------------------------------- Core

namespace {

// The stream is a temporary, so the file is flushed and closed before this returns and a child
// started next sees all of it.
void writeText(const std::string& path, const std::string& s) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << s;
}

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

// mkdtemp() fills in the X's inside tmpl itself. The data folder is not made here: it appears with
// the first writeFile(), and otherwise the child starts without one.
Core::Core() {
  std::string tmpl = (fs::temp_directory_path() / "kvr-e2e-XXXXXX").string();
  root_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  dir_ = root_ + "/data";
  fs::create_directories(root_ + "/stub");
  // Besides its arguments it notes any socket it inherited (opener-fds.log), where /proc tells.
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + root_ + "/opener.log'\n" +
                       "for f in /proc/$$/fd/*; do l=$(readlink \"$f\" 2>/dev/null); case \"$l\" in "
                       "socket:*) echo \"$l\" >> '" + root_ + "/opener-fds.log';; esac; done\n";
  for (const char* name : {"xdg-open", "open"}) {
    std::string p = root_ + "/stub/" + name;
    writeText(p, script);
    ::chmod(p.c_str(), 0755);
  }
  port_ = freePort();
}

// The child is killed and reaped before its folder goes, so it cannot write there during the
// removal. The error_code keeps a failed removal from throwing out of the destructor.
Core::~Core() {
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
  }
  if (stdin_ >= 0) ::close(stdin_);
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

void Core::writeConfig(const std::string& json) const { writeFile("config.json", json); }

void Core::writeFile(const std::string& rel, const std::string& content) const {
  writeText(path(rel), content);
}

std::string Core::file(const std::string& rel) const { return readText(path(rel)); }

bool Core::exists(const std::string& rel) const {
  // lstat() does not follow links, so a dangling link counts as existing.
  struct stat st {};
  return ::lstat(path(rel).c_str(), &st) == 0;
}

bool Core::start(const StartOpts& o) {
  // Another test's core may take the free port between freePort() and our bind; when this core
  // chose the port itself, a lost race is retried on a new one.
  for (int attempt = 0;; attempt++) {
    // Both files grow over several starts; the old sizes keep the search below from finding a
    // message of an earlier run.
    size_t outBefore = out().size(), errBefore = err().size();
    bool ok = startOnce(o);
    // A retry makes sense just for the default port with readiness awaited; attempts 0 to 3 make
    // four tries at most.
    if (ok || !o.defaultArgs || !o.args.empty() || !o.waitReady || attempt == 3) return ok;
    // A child that is still alive ran into the time limit and did not lose its port, so it is left
    // running for the caller.
    if (running()) return ok;
    bool lost = out().find("既に起動しています", outBefore) != std::string::npos ||
                err().find("起動できません", errBefore) != std::string::npos ||
                out().find("別のバージョン", outBefore) != std::string::npos;
    if (!lost) return ok;
    // port() changes here, so a test should read it after start().
    port_ = freePort();
  }
}

bool Core::startOnce(const StartOpts& o) {
  std::vector<std::string> argv = {std::string(KVR_BIN_DIR) + "/kvr-core"};
  if (o.defaultArgs) {
    argv.push_back("-dir");
    argv.push_back(dir_);
    if (o.args.empty()) {
      argv.push_back("-port");
      argv.push_back(std::to_string(port_));
      argv.push_back("-nobrowser");
    }
  }
  argv.insert(argv.end(), o.args.begin(), o.args.end());
  // The pointers refer into the strings of argv, which must not change until the spawn is done;
  // the same holds for env and cenv.
  std::vector<char*> cargv;
  for (auto& s : argv) cargv.push_back(s.data());
  cargv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    // The inherited PATH is dropped so that the one added below, with the stub folder first, is
    // the sole entry.
    if (std::string_view(*e).starts_with("PATH=")) continue;
    env.emplace_back(*e);
  }
  const char* path = std::getenv("PATH");
  env.push_back("PATH=" + root_ + "/stub:" + (path ? path : "/usr/bin:/bin"));
  std::vector<char*> cenv;
  for (auto& s : env) cenv.push_back(s.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int in[2] = {-1, -1};
  if (o.stdinPipe && ::pipe(in) == 0) {
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    // If the child kept its copy of the write end, it would not see the end of its input after
    // closeStdin().
    posix_spawn_file_actions_addclose(&fa, in[1]);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  // O_APPEND keeps the output of earlier starts, which the offsets in start() count on.
  posix_spawn_file_actions_addopen(&fa, 1, (root_ + "/out.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, (root_ + "/err.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  int rc = ::posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  if (in[0] >= 0) ::close(in[0]);
  if (rc != 0) {
    pid_ = -1;
    if (in[1] >= 0) ::close(in[1]);
    return false;
  }
  // Forgets the exit of a previous child; otherwise running() would report the new one as ended.
  status_ = -1;
  stdin_ = in[1];
  // Keeps the write end out of programs spawned later, which would otherwise hold the pipe open
  // after closeStdin().
  if (stdin_ >= 0) ::fcntl(stdin_, F_SETFD, FD_CLOEXEC);
  if (!o.waitReady) return true;
  // Ready once this child has announced its port (something else may answer there before).
  return waitUntil(
             [&] {
               // An exited child ends the wait at once instead of using up the 60 seconds; the
               // running() check after it turns that into false.
               if (!running()) return true;
               return err().find("/ で待機中") != std::string::npos &&
                      request(port_, "GET", "/api/info", "", {}, 2s).status == 200;
             },
             60s) &&
         running();
}

// waitpid() hands over an exit status just once, so it is stored and later calls answer from it.
// An exit with 3 is stored as 3, a death by SIGKILL (9) as 128 + 9 = 137.
bool Core::running() {
  if (pid_ <= 0) return false;
  if (status_ >= 0) return false;
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return false;
}

int Core::wait(std::chrono::milliseconds deadline) {
  if (pid_ <= 0) return -1;
  if (!waitUntil([&] { return !running(); }, deadline)) return -1;
  return status_;
}

int Core::stop(int sig, std::chrono::milliseconds deadline) {
  if (pid_ <= 0) return -1;
  // A child that has already ended gets no signal, as its process number may be in use again;
  // wait() then returns the stored status.
  if (running()) ::kill(pid_, sig);
  return wait(deadline);
}

void Core::writeStdin(const std::string& s) {
  if (stdin_ < 0) return;
  [[maybe_unused]] ssize_t n = ::write(stdin_, s.data(), s.size());
}

void Core::closeStdin() {
  if (stdin_ >= 0) ::close(stdin_);
  // The -1 keeps a second call, or the destructor, from closing a descriptor number that may since
  // belong to something else.
  stdin_ = -1;
}

std::string Core::out() const { return readText(root_ + "/out.txt"); }
std::string Core::err() const { return readText(root_ + "/err.txt"); }

std::string Core::openerSockets() const { return readText(root_ + "/opener-fds.log"); }

std::vector<std::string> Core::openerCalls() const {
  std::vector<std::string> lines;
  std::istringstream in(readText(root_ + "/opener.log"));
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

}  // namespace kvrtest
