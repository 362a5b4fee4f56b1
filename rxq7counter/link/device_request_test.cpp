/*
 * Exercises the request/reply hand-over without a second thread: the fake port calls deliver()
 * from inside Write(), so its replies are queued before request() starts looking at them. That
 * works because request() has already taken its turn and holds no lock during the write. Cases
 * without a usable reply run until their short time-out.
 */
#include "link/device_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kvr {
namespace {

// A device that answers each written command with the given lines, delivered as the read loop
// would deliver them.
struct FakePort : Port {
  // Not owned; must be set before a write that has answers.
  devReq* req = nullptr;
  std::vector<std::string> answers;
  std::string writeErr;
  std::string written;
  std::string Close() override { return ""; }
  Result<size_t> Read(char*, size_t) override { return {0, ""}; }
  Result<size_t> Write(std::string_view d, std::chrono::milliseconds = kWriteLimit) override {
    // A failing write delivers nothing, so request() returns this text without looking for a
    // reply.
    if (!writeErr.empty()) return Result<size_t>::fail(writeErr);
    written.append(d);
    for (const auto& a : answers) req->deliver(a);
    return {d.size(), ""};
  }
};

TEST(DevReq, RepliesErrorsAndTimeOuts) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::string writeErr;
    bool ok;
    std::string want;  // the reply line or the error text
  } cases[] = {
      {"answer", {"$AUTH,0011"}, "", true, "$AUTH,0011"},
      {"other prefix ignored, then answer", {"$ID,AA,-,0", "$RAW,1", "$AUTH,FF"}, "", true,
       "$AUTH,FF"},
      {"error reply", {"$ERR,NOKEY"}, "", false, "RX-Q7 エラー $ERR,NOKEY"},
      {"other prefix only: time-out", {"$ID,AA,-,0"}, "", false, "RX-Q7 から応答がありません"},
      {"silence: time-out", {}, "", false, "RX-Q7 から応答がありません"},
      {"write error", {"$AUTH,00"}, "gone", false, "gone"},
      {"more than eight lines: the ninth is lost", std::vector<std::string>(8, "$RAW,x"), "", false,
       "RX-Q7 から応答がありません"},
  };
  // Index 6 is the eight-line case, so reordering the table means changing it. The eight "$RAW,x"
  // lines fill the queue, and this ninth is dropped although it has the awaited prefix.
  cases[6].answers.push_back("$AUTH,late");
  for (const auto& c : cases) {
    devReq req;
    FakePort port;
    port.req = &req;
    port.answers = c.answers;
    port.writeErr = c.writeErr;
    auto r = req.request(port, "#AUTH,ABCD", "$AUTH,", std::chrono::milliseconds(50));
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? r.value : r.err, c.want) << c.name;
    if (c.writeErr.empty()) {
      EXPECT_EQ(port.written, "#AUTH,ABCD\r\n") << c.name;
    }
  }
}

TEST(DevReq, ReplyWithoutAWaitingRequestIsDropped) {
  devReq req;
  req.deliver("$ID,OLD");
  FakePort port;
  port.req = &req;
  auto r = req.request(port, "#ID", "$ID,", std::chrono::milliseconds(30));
  // "$ID,OLD" came while no request was under way, so nothing was queued and the silent port lets
  // the 30 ms run out.
  EXPECT_EQ(r.err, kNoReply);
  // After a request ended its waiter is gone too.
  req.deliver("$ID,LATE");
  // A kept "$ID,LATE" would be first in the queue and be returned instead of this one.
  port.answers = {"$ID,NEW"};
  r = req.request(port, "#ID", "$ID,", std::chrono::milliseconds(1000));
  EXPECT_EQ(r.value, "$ID,NEW");
}

TEST(IsReply, Prefixes) {
  for (const char* s : {"$ID,1", "$AUTH,", "$SCNT,1", "$ERR,x", "$RAW,"}) EXPECT_TRUE(isReply(s)) << s;
  // The comma belongs to the prefix: "$ID" and "$ERR" fail without it, while "$AUTH," passes with
  // nothing after it.
  for (const char* s : {"$CNT,1", "$CLR", "$VER,1", "$ID", "", "$ERR"}) EXPECT_FALSE(isReply(s)) << s;
}

}  // namespace
}  // namespace kvr
