/*
 * Runs one stream step by step on the functions handed in, treating an empty pass as success
 * without a write.
 */
#include "live/stream_pump.h"

#include <algorithm>

#include "live/stream_message.h"

namespace kvr {

bool StreamPump::passAndWrite() {
  std::string text = io_.pass();
  return text.empty() || io_.write(text);
}

bool StreamPump::step() {
  if (!started_) {
    started_ = true;
    nextPing_ = io_.now() + t_.ping;
    return passAndWrite();
  }
  for (;;) {
    auto now = io_.now();
    if (now >= nextPing_) {
      // Counted from now, so a late ping is not followed at once by another.
      nextPing_ = now + t_.ping;
      if (!io_.write(std::string(kSsePing))) return false;
      return passAndWrite();
    }
    if (io_.wait(std::min(nextPing_, now + t_.aliveCheck))) return passAndWrite();
    if (!io_.alive()) return false;
  }
}

}  // namespace kvr
