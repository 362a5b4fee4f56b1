// The test ranking server (build/bin/kvr-rankd) as a child process of a test, on a free port of
// 127.0.0.1, with its control paths (docs/RANKING.md) as calls.
//
//   ranktest::Rankd srv;
//   ASSERT_TRUE(srv.start());
//   srv.mode({{"endpoint", "GET /api/v1/challenge"}, {"status", 502}, {"body", "<html>"}});
//   ... srv.url() is the server setting; srv.log() the requests it received.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/core.h"

extern char** environ;

namespace ranktest {

class Rankd {
 public:
  Rankd() {
    char tmpl[] = "/tmp/kvr-rankd-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  Rankd(const Rankd&) = delete;
  Rankd& operator=(const Rankd&) = delete;
  ~Rankd() {
    kill();
    std::filesystem::remove_all(dir_);
  }

  // Starts the server and waits until it has written its port; false when it could not start.
  bool start(std::vector<std::string> args = {}) {
    kill();
    std::string portFile = dir_ + "/port";
    std::filesystem::remove(portFile);
    std::vector<std::string> argv = {std::string(KVR_BIN_DIR) + "/kvr-rankd", "--port-file",
                                     portFile};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    return kvrtest::waitUntil([&] {
      std::ifstream f(portFile);
      return static_cast<bool>(f >> port_) && port_ > 0;
    }, std::chrono::seconds(30));
  }

  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  nlohmann::json call(const std::string& method, const std::string& path,
                      const nlohmann::json& body = nullptr) const {
    auto r = kvrtest::request(port_, method, path, body.is_null() ? "" : body.dump(),
                              {{"Content-Type", "application/json"}});
    return r.json();
  }
  void mode(const nlohmann::json& m) const { call("POST", "/_rankd/mode", m); }
  void settings(const nlohmann::json& s) const { call("POST", "/_rankd/settings", s); }
  void reset() const { call("POST", "/_rankd/reset", nlohmann::json::object()); }
  nlohmann::json log() const { return call("GET", "/_rankd/log"); }
  // "METHOD /path" of every logged request, in order.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& e : log()) {
      out.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>());
    }
    return out;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace ranktest
