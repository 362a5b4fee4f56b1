// How the connection gate places and times a request body (connections.h). A body is read either
// by the gate's waiting task, which buffers it whole before a worker takes the request, or by a
// worker holding one of the few body slots. Whoever reads it, the body
//
//   - must be whole within ConnTiming::bodyBase plus one second per bodyBytesPerSecond of what it
//     may be: its declared length, or its route's limit when it is chunked (never more);
//   - may not pause for ConnTiming::stall;
//   - once ConnTiming::bodyGrace is over, must have averaged ConnTiming::bodyMinRate since it
//     began, so a trickle of bytes does not keep it alive.
//
//   BodyPlan p = planBody(headFacts(head), bodyLimitFor(routes, method, path, hasLength), ahead);
//   BodyPace pace;
//   pace.begin(now, p.expected);
//   pace.add(bytes, now);                      // as they come
//   if (now >= pace.lateAt(timing)) ...        // let the connection go
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "http/connections.h"
#include "http/request_extent.h"

namespace kvr {

enum class BodyReader {
  None,    // no body is read: the request is answered at once (and the connection closed after
           // the answer when a body was sent)
  Gate,    // the waiting task buffers the body whole before a worker takes the request
  Worker,  // a worker holding a body slot reads it from the socket
};

struct BodyPlan {
  BodyReader reader = BodyReader::None;
  uint64_t expected = 0;  // the most bytes the body may have: the declared length, else the limit
};

// limit: the most body bytes the request's route reads (0: it reads none). Bodies of routes with a
// limit of at most readAhead go to the gate, unless the client waits for "100 Continue" before
// sending (a worker's server writes that) or the body lasts until the client closes. A declared
// length beyond the limit is refused unread.
BodyPlan planBody(const HeadFacts& h, size_t limit, size_t readAhead);

// The clock of one body from the moment its reader starts on it.
class BodyPace {
 public:
  using Clock = std::chrono::steady_clock;

  void begin(Clock::time_point now, uint64_t expected);
  void add(size_t n, Clock::time_point now);
  uint64_t received() const { return received_; }
  // Unless another byte comes first, the body is late from this time on.
  Clock::time_point lateAt(const ConnTiming& t) const;

 private:
  Clock::time_point start_{}, last_{};
  uint64_t expected_ = 0;
  uint64_t received_ = 0;
};

}  // namespace kvr
