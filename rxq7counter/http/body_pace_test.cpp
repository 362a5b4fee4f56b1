/*
 * Checks how a request body is planned and timed: planBody turns the head's facts, the route's
 * limit and the read-ahead into a reader and an expected size, and BodyPace turns the arrivals so
 * far into the moment the body counts as late. Every time point is passed in, so the tests neither
 * sleep nor open a socket. The case name is printed with a failed expectation in the tables.
 */
#include "http/body_pace.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kvr {
namespace {

using std::chrono::milliseconds;
// Below kAhead, so a body on such a route goes to Gate unless the client waits for 100 Continue or
// ends the body by closing; kUpload is above it and goes to Worker.
constexpr size_t kSmall = 64u << 10;   // the limit of most routes
constexpr size_t kUpload = 64u << 20;  // the largest route's
constexpr size_t kAhead = 1u << 20;

HeadFacts facts(HeadFacts::Framing f, bool hasLength = false, uint64_t length = 0,
                bool expectContinue = false) {
  HeadFacts h;
  h.method = "POST";
  h.path = "/api/x";
  h.framing = f;
  h.hasLength = hasLength;
  h.length = length;
  h.expectContinue = expectContinue;
  return h;
}

TEST(PlanBody, WhoReadsWhichBodyAndHowLongItMayBe) {
  struct Case {
    const char* name;
    HeadFacts head;
    size_t limit;
    BodyReader reader;
    uint64_t expected;
  };
  // A limit equal to kAhead still gives Gate. A declared length past the limit is refused even
  // beside chunked framing, and without a declared length the route's limit becomes the expected
  // size.
  const Case cases[] = {
      {"no body", facts(HeadFacts::None), kSmall, BodyReader::None, 0},
      {"the route reads none", facts(HeadFacts::Length, true, 10), 0, BodyReader::None, 0},
      {"declared, small route", facts(HeadFacts::Length, true, 100), kSmall, BodyReader::Gate, 100},
      {"declared past the limit: refused unread", facts(HeadFacts::Length, true, kSmall + 1),
       kSmall, BodyReader::None, 0},
      {"length not a number: refused unread", facts(HeadFacts::Length, true, UINT64_MAX), kSmall,
       BodyReader::None, 0},
      {"chunked, small route: the route's limit", facts(HeadFacts::Chunked), kSmall,
       BodyReader::Gate, kSmall},
      {"chunked beside a length past the limit", facts(HeadFacts::Chunked, true, kSmall + 1),
       kSmall, BodyReader::None, 0},
      {"chunked upload", facts(HeadFacts::Chunked), kUpload, BodyReader::Worker, kUpload},
      {"declared upload", facts(HeadFacts::Length, true, 5000), kUpload, BodyReader::Worker, 5000},
      {"route at the read-ahead", facts(HeadFacts::Length, true, 10), kAhead, BodyReader::Gate, 10},
      {"waits for 100 Continue", facts(HeadFacts::Length, true, 10, true), kSmall,
       BodyReader::Worker, 10},
      {"until the client closes", facts(HeadFacts::UntilClose), kSmall, BodyReader::Worker, kSmall},
  };
  for (const auto& c : cases) {
    BodyPlan p = planBody(c.head, c.limit, kAhead);
    EXPECT_EQ(p.reader, c.reader) << c.name;
    EXPECT_EQ(p.expected, c.expected) << c.name;
  }
}

TEST(BodyPace, LateByTheAllowanceTheStallOrTheAverage) {
  const ConnTiming t;  // 10 s + 1 s per MiB, 5 s stall, 64 KiB/s on average after 5 s
  const auto t0 = BodyPace::Clock::time_point{} + std::chrono::hours(1);
  struct Case {
    const char* name;
    uint64_t expected;
    std::vector<std::pair<milliseconds, size_t>> arrivals;  // since the start
    milliseconds lateAt;
  };
  // The earliest of three bounds wins. In the case where a lead runs out, 516 KiB at 64 KiB/s last
  // 8.0625 s, before the stall at 10.5 s; a small route's allowance is 10 s plus 62.5 ms. The
  // expected values drop the half millisecond.
  const Case cases[] = {
      {"nothing comes", kSmall, {}, milliseconds(5000)},
      // A byte every second never stalls, and still falls behind the average.
      {"a trickle", kSmall,
       {{milliseconds(1000), 1}, {milliseconds(2000), 1}, {milliseconds(3000), 1},
        {milliseconds(4000), 1}, {milliseconds(4900), 1}},
       milliseconds(5000)},
      {"ahead of the average, then a pause", 1u << 20, {{milliseconds(1000), 512u << 10}},
       milliseconds(6000)},
      {"a lead on the average runs out", 1u << 20,
       {{milliseconds(1000), 512u << 10}, {milliseconds(5500), 4u << 10}}, milliseconds(8062)},
      // Framing can bring more bytes than the limit; the allowance stays the route's.
      {"a small route's allowance", kSmall,
       {{milliseconds(2000), 512u << 10}, {milliseconds(9900), 512u << 10}}, milliseconds(10062)},
      {"an upload's allowance", kUpload,
       {{milliseconds(60000), 60u << 20}, {milliseconds(72000), 4u << 20}}, milliseconds(74000)},
  };
  for (const auto& c : cases) {
    BodyPace pace;
    pace.begin(t0, c.expected);
    for (auto [at, n] : c.arrivals) pace.add(n, t0 + at);
    EXPECT_EQ(pace.lateAt(t) - t0, c.lateAt) << c.name;
  }
}

TEST(BodyPace, BeginStartsAfresh) {
  const ConnTiming t;
  const auto t0 = BodyPace::Clock::time_point{} + std::chrono::hours(1);
  BodyPace pace;
  pace.begin(t0, kSmall);
  pace.add(1000, t0 + milliseconds(100));
  // An arrival left over from the first body would make this one late at 5.1 s; counted from the
  // new start, the stall ends at 25 s.
  pace.begin(t0 + milliseconds(20000), 10);
  EXPECT_EQ(pace.received(), 0u);
  EXPECT_EQ(pace.lateAt(t) - t0, milliseconds(25000));
}

}  // namespace
}  // namespace kvr
