// End-to-end test harness: the real build/bin/kvr-core as a child process with its own free port,
// a temporary data folder and a stub desktop opener, plus a small raw HTTP client and wait helpers.
//
//   kvrtest::Core core;                          // temp folder, free port, stub opener; not started
//   core.writeConfig(R"({"conns":[{"demo":true,"demoSpeed":10}]})");  // optional
//   ASSERT_TRUE(core.start());                   // -dir <folder> -port <port> -nobrowser, waits
//                                                //  until /api/info answers
//   auto r = core.get("/api/state?m=1");         // r.status, r.body, r.header("Content-Type")
//   auto j = r.json();                           // nlohmann::json (null when not JSON)
//   EXPECT_EQ(core.stop(SIGINT), 0);             // signal, wait for the exit status
//   core.file("autosave/machine1.json");         // read a file of the data folder
//
// The stub opener: executables "xdg-open" and "open" in a folder put first on the child's PATH;
// each call appends its arguments (one line, space-separated) to core.openerLog(). So no test
// ever opens a real browser or file manager; core.openerCalls() reads the lines.
//
// Standard output and standard error of the child go to files (core.out(), core.err()); standard
// input is /dev/null unless start() is asked for a pipe (then core.closeStdin()/writeStdin()).
// The destructor kills a child that is still running and removes the folder.
#pragma once

#include <csignal>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kvrtest {

using namespace std::chrono_literals;

// A port nobody listens on right now (bound once with port 0 and released).
int freePort();

// Polls cond every 20 ms until it is true or the deadline passes; the value is cond's last answer.
bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline = 20s);

struct Response {
  int status = 0;  // 0: no answer (connection failed or closed early)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const;
  nlohmann::json json() const;  // null when the body is not JSON
};

// One HTTP/1.1 request on a fresh connection to 127.0.0.1:port ("Connection: close"), waiting at
// most `timeout` for the whole answer (generous: sanitizer builds are slow). The Host
// header is "localhost:<port>" unless headers name one ({"Host", ""} leaves it out entirely).
Response request(int port, const std::string& method, const std::string& path,
                 const std::string& body = "",
                 const std::vector<std::pair<std::string, std::string>>& headers = {},
                 std::chrono::milliseconds timeout = 60s);

class Core {
 public:
  Core();
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  int port() const { return port_; }
  void setPort(int p) { port_ = p; }
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }

  void writeConfig(const std::string& json) const;
  void writeFile(const std::string& rel, const std::string& content) const;  // makes folders
  std::string file(const std::string& rel) const;  // "" when missing
  bool exists(const std::string& rel) const;

  struct StartOpts {
    std::vector<std::string> args;  // instead of the default -port <port> -nobrowser
    bool defaultArgs = true;        // prepend -dir <dir> (and -port/-nobrowser when args empty)
    bool waitReady = true;          // wait until it listens and /api/info answers
    bool stdinPipe = false;
  };
  // Starts the core; with waitReady, true once it has logged that it listens and /api/info
  // answers (false when the child exited first).
  bool start(const StartOpts& o);
  bool start() { return start(StartOpts{}); }
  // Sends sig and waits for the exit; the exit status (128 + signal when killed), -1 on time-out.
  int stop(int sig = SIGINT, std::chrono::milliseconds deadline = 30s);
  // Waits for the child to end by itself; the status as above, -1 on time-out.
  int wait(std::chrono::milliseconds deadline = 30s);
  bool running();
  pid_t pid() const { return pid_; }
  void writeStdin(const std::string& s);
  void closeStdin();

  std::string out() const;  // standard output so far
  std::string err() const;  // standard error so far
  std::string openerLog() const { return root_ + "/opener.log"; }
  std::vector<std::string> openerCalls() const;
  std::string openerSockets() const;  // sockets the opener inherited ("" when none)

  Response get(const std::string& path) const { return request(port_, "GET", path); }
  Response post(const std::string& path, const std::string& body = "{}") const {
    return request(port_, "POST", path, body, {{"Content-Type", "application/json"}});
  }

 private:
  bool startOnce(const StartOpts& o);

  std::string root_;  // temp folder: data/, stub/, out.txt, err.txt, opener.log
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int status_ = -1;
};

}  // namespace kvrtest
