// kvr-rankd: a small ranking server for tests and for trying the ranking feature on one computer.
// Plain HTTP on 127.0.0.1 only. See usage() and docs/RANKING.md.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/atomicfile.h"
#include "rankd.h"

namespace {

// Goes to stderr, for --help as well, so stdout carries only the address line.
void usage() {
  std::fputs(
      "usage: kvr-rankd [options]\n"
      "  A ranking server for tests on http://127.0.0.1:PORT: challenge, device login (verifies\n"
      "  the board's signature with the key of its certificate), profile and unregister;\n"
      "  sessions and reports (each snapshot verified against the board's key and the session's\n"
      "  nonce, ranks in the answer); the model list, model requests and the ranking boards.\n"
      "options:\n"
      "  --port N         listen on port N (default 0: any free port)\n"
      "  --port-file F    write the port to F once listening\n"
      "  --origin URL     also accept login digests over this origin (repeatable)\n"
      "control (JSON bodies):\n"
      "  POST /_rankd/mode      {\"endpoint\":\"GET /api/v1/challenge\" or a path for any method,\n"
      "                          \"status\", \"body\", \"contentType\", \"location\", \"stallMs\",\n"
      "                          \"bodyBytes\", \"times\"}\n"
      "  POST /_rankd/settings  {\"loginUser\": false}  login answers without the user object\n"
      "                         {\"restart\": \"reason\"}  the next report ends its session\n"
      "                         {\"models\": [{\"id\",\"maker\",\"name\"}]}  the model list\n"
      "  POST /_rankd/reset     clear the modes, the settings and the request log\n"
      "  GET  /_rankd/log       the requests received below /api/\n"
      "  GET  /_rankd/users     the registered users\n"
      "  GET  /_rankd/sessions  the sessions (games, hamari, reports, ended)\n",
      stderr);
}

}  // namespace

// Reads the options, binds, reports the port, then serves until the server stops. Exit status 2
// means a wrong command line, 1 a failure to bind, to write the port file or to listen, and 0 help
// or a normal end.
int main(int argc, char** argv) {
  int port = 0;
  std::string portFile;
  std::vector<std::string> origins;
  for (int k = 1; k < argc; k++) {
    std::string a = argv[k];
    // Takes the value after an option and moves k onto it, so the loop doesn't read it as an
    // option itself. With --port as the last word there is no value, and the program ends here
    // with 2.
    auto next = [&]() -> std::string {
      if (k + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++k];
    };
    if (a == "-h" || a == "--help") {
      usage();
      return 0;
    } else if (a == "--port") {
      port = std::atoi(next().c_str());
    } else if (a == "--port-file") {
      portFile = next();
    } else if (a == "--origin") {
      origins.push_back(next());
    } else {
      usage();
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  rankd::Server srv(origins);
  // p is the port really bound; with the default 0 only this result tells it.
  int p = srv.bind(port);
  if (p <= 0) {
    std::fprintf(stderr, "kvr-rankd: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // Written only after the bind, so a script that waits for the file reads the final number. A
  // failed write ends the program, since that script would never learn the port.
  if (!portFile.empty()) {
    if (std::string e = kvr::writeFileAtomic(portFile, std::to_string(p) + "\n"); !e.empty()) {
      std::fprintf(stderr, "kvr-rankd: %s\n", e.c_str());
      return 1;
    }
  }
  std::printf("kvr-rankd: http://127.0.0.1:%d\n", p);
  // listen() blocks and stdout into a pipe is fully buffered, so without the flush a reader would
  // wait for the address.
  std::fflush(stdout);
  return srv.listen() ? 0 : 1;
}
