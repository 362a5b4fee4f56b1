// Running a program for a test: an argument vector (never a shell), standard input from a file,
// standard output and error captured, an optional working folder and added environment.
//
//   auto r = kvrtest::run({KVR_BIN_DIR "/kvr-replay", "day.txt"});   // waits
//   r.status, r.out, r.err
//   kvrtest::Child c = kvrtest::spawn({"bash", "scripts/run"}, opts);  // runs on
//   c.pid ... c.wait()
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvrtest {

struct SpawnOptions {
  std::string in = "/dev/null";  // standard input
  std::string out;               // standard output to this file ("": a temporary file)
  bool errToOut = false;         // standard error into the same file; else its own file
  std::string cwd;               // working folder ("": the test's)
  std::vector<std::string> env;  // NAME=value entries added to (or replacing in) the test's own
};

class Child {
 public:
  pid_t pid = -1;
  std::string outPath, errPath;
  Child() = default;
  Child(Child&& o) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();  // kills and reaps a child still running
  // Waits for the end: the exit status, 128 + signal when killed, -1 when it never ran.
  int wait();
  std::string out() const;
  std::string err() const;
};

Child spawn(const std::vector<std::string>& argv, const SpawnOptions& opts = {});

struct RunResult {
  int status = -1;
  std::string out, err;
};

// spawn, wait, and read both outputs.
RunResult run(const std::vector<std::string>& argv, const SpawnOptions& opts = {});

}  // namespace kvrtest
