/*
 * Builds the whole stamped line in memory, then writes it to standard error without buffering.
 */
#include "base/plog.h"

#include <cerrno>
#include <string>
#include <unistd.h>

#include "base/timetext.h"

namespace kvr {

void plog(std::string_view line) {
  std::string out = localTimeText(wallClockMs(), TimeFmt::LogPrefix);
  out += ' ';
  out += line;
  out += '\n';
  const char* p = out.data();
  size_t left = out.size();
  while (left > 0) {
    // A partial write continues after the bytes already sent; any error but an interruption drops
    // the rest.
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace kvr
