// kvr-launcher: the application the user starts. It takes no options.
#include <cstdio>
#include <csignal>
#include <curl/curl.h>
#include <unistd.h>

#include "launcher.h"

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = kvr::launcher::run();
  std::fflush(stdout);
  std::fflush(stderr);
  // The waiter task may still be blocked in waitpid on a core that keeps running: end without
  // static destructors rather than under it.
  ::_exit(status);
}
