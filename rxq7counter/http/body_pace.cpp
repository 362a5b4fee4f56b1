#include "http/body_pace.h"

#include <algorithm>

namespace kvr {

namespace {

// The time n bytes take at perSecond bytes a second.
std::chrono::milliseconds timeFor(uint64_t n, size_t perSecond) {
  n = std::min<uint64_t>(n, UINT64_MAX / 1000);
  return std::chrono::milliseconds(n * 1000 / std::max<size_t>(perSecond, 1));
}

}  // namespace

BodyPlan planBody(const HeadFacts& h, size_t limit, size_t readAhead) {
  if (limit == 0 || h.framing == HeadFacts::None) return {};
  if (h.hasLength && h.length > limit) return {};
  BodyPlan p;
  p.expected = h.framing == HeadFacts::Length ? h.length : limit;
  bool gateReads = limit <= readAhead && !h.expectContinue && h.framing != HeadFacts::UntilClose;
  p.reader = gateReads ? BodyReader::Gate : BodyReader::Worker;
  return p;
}

void BodyPace::begin(Clock::time_point now, uint64_t expected) {
  start_ = last_ = now;
  expected_ = expected;
  received_ = 0;
}

void BodyPace::add(size_t n, Clock::time_point now) {
  if (n == 0) return;
  received_ += n;
  last_ = now;
}

BodyPace::Clock::time_point BodyPace::lateAt(const ConnTiming& t) const {
  auto whole = start_ + t.bodyBase + timeFor(expected_, t.bodyBytesPerSecond);
  auto paused = last_ + t.stall;
  // The bytes so far keep the average until the time the minimum rate would have brought them.
  auto average = start_ + std::max<std::chrono::milliseconds>(t.bodyGrace,
                                                              timeFor(received_, t.bodyMinRate));
  return std::min({whole, paused, average});
}

}  // namespace kvr
