/*
 * Runs the real read loop on a thread against a port that the test feeds. feed() queues bytes for
 * Read(), and Write() records what the loop or devRequest sends and can queue an answer to it. The
 * tests poll the slot's status, counters and monitor under the application lock until the loop's
 * work shows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/link_control.h"
#include "app/serial_loop.h"
#include "base/mutex.h"
#include "link/conn.h"

namespace kvr {
namespace {

using namespace std::chrono_literals;

// A port whose reads return empty when nothing came (like the browser relay), fed by the test;
// `answer` may reply to what the core writes.
struct FeedPort : Port {
  Mutex m;
  std::condition_variable_any cv;
  std::deque<std::string> chunks GUARDED_BY(m);
  std::string written GUARDED_BY(m);
  bool closed GUARDED_BY(m) = false;
  // Set before the loop starts, as no lock covers the assignment. It is called with m held, so it
  // must return its reply and not call feed(), which would lock m again.
  std::function<std::string(std::string_view)> answer;

  void feed(std::string s) {
    {
      MutexLock lk(m);
      chunks.push_back(std::move(s));
    }
    cv.notify_all();
  }
  std::string Close() override {
    {
      MutexLock lk(m);
      closed = true;
    }
    cv.notify_all();
    return "";
  }
  Result<size_t> Read(char* buf, size_t n) override {
    MutexLock lk(m);
    // The wait ends after 5 ms even with nothing queued. Read then succeeds with 0 bytes, and it
    // is on such empty reads that readLoop checks for silence.
    cv.wait_for(lk, 5ms, [&]() REQUIRES(m) { return closed || !chunks.empty(); });
    if (closed) return Result<size_t>::fail("closed");
    if (chunks.empty()) return {0, ""};
    std::string& c = chunks.front();
    // One read takes at most one chunk, and a longer chunk leaves its rest for the next read, so a
    // test decides where a line is split.
    size_t k = std::min(n, c.size());
    c.copy(buf, k);
    c.erase(0, k);
    if (c.empty()) chunks.pop_front();
    return {k, ""};
  }
  Result<size_t> Write(std::string_view d, std::chrono::milliseconds = kWriteLimit) override {
    std::string reply;
    {
      MutexLock lk(m);
      if (closed) return Result<size_t>::fail("closed");
      written.append(d);
      if (answer) reply = answer(d);
    }
    if (!reply.empty()) feed(reply);
    return {d.size(), ""};
  }
  std::string writes() {
    MutexLock lk(m);
    return written;
  }
};

bool waitFor(const std::function<bool()>& cond) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return cond();
}

class ReadLoop : public ::testing::Test {
 protected:
  std::string dir;
  std::shared_ptr<App> app;
  std::shared_ptr<FeedPort> port = std::make_shared<FeedPort>();
  std::stop_source stop;
  std::thread loop;
  // Written by the loop thread without a lock, so read it only after join(). The start text tells
  // a loop that has not returned from one that ended with "".
  std::string loopErr = "(running)";

  void SetUp() override {
    char tmpl[] = "/tmp/kvr-readloop-XXXXXX";
    dir = mkdtemp(tmpl);
    app = NewApp(dir);
    std::lock_guard lk(app->mu);
    // The port has to be the connection's before run(): readLoop returns at the first line or
    // silence on any other port.
    app->slot(0).conn().port = port;
    app->slot(0).conn().Status = kStConnecting;
    app->slot(0).Start();
  }
  void TearDown() override {
    // Stop comes before Close, so the read that fails on the closed port ends the loop with "" and
    // not with an error.
    stop.request_stop();
    port->Close();
    if (loop.joinable()) loop.join();
    std::filesystem::remove_all(dir);
  }
  void run(std::chrono::milliseconds silence = kSilencePoke) {
    loop = std::thread([this, silence] { loopErr = readLoop(*app, app->slot(0), port, stop.get_token(), silence); });
  }
  std::string status() {
    std::lock_guard lk(app->mu);
    return app->slot(0).conn().Status;
  }
  int64_t in() {
    std::lock_guard lk(app->mu);
    return app->slot(0).St.In;
  }
  // The received lines in the monitor (what the core sent is there too, after its mark).
  size_t monitorSize() {
    std::lock_guard lk(app->mu);
    size_t n = 0;
    for (const auto& e : app->slot(0).conn().monitor) n += isSentEntry(e) ? 0 : 1;
    return n;
  }
  std::vector<std::string> sentInMonitor() {
    std::lock_guard lk(app->mu);
    std::vector<std::string> out;
    for (const auto& e : app->slot(0).conn().monitor) {
      if (isSentEntry(e)) out.push_back(e.substr(13 + std::string_view(kMonitorSentMark).size()));
    }
    return out;
  }

};

TEST_F(ReadLoop, SilenceSetsTheStatusAndPokesTheBoard) {
  // The first S goes out after 60 ms of silence and the next after about 30 more, because readLoop
  // then sets lastRx only half the span back.
  run(60ms);
  ASSERT_TRUE(waitFor([&] { return status() == kStSilent; }));
  ASSERT_TRUE(waitFor([&] { return port->writes().size() >= 2; }));  // again after more silence
  EXPECT_EQ(port->writes().substr(0, 2), "SS");
  EXPECT_EQ(sentInMonitor().at(0), "S");
  port->feed("$CNT,1,5,0,0,0,0,0,1,0,0\n");
  EXPECT_TRUE(waitFor([&] { return status() == kStReceiving; }));
}

TEST_F(ReadLoop, LinesSplitAcrossReadsAndRepliesGoToTheRequest) {
  port->answer = [](std::string_view cmd) -> std::string {
    if (cmd == "#ID\r\n") return "$ID,0102";  // the rest of the reply comes in a second piece
    if (cmd == "#AUTH,00\r\n") return "$ERR,BUSY\r\n";
    return "";
  };
  run();
  port->feed("$CNT,1,10,0,0,0,0,0,1,0,0\r");
  port->feed("\n$CNT,2,1");
  port->feed("1,0,0,0,0,0,1,0,0\r\n");
  // The "\n" that opens the second chunk ends nothing, since "\r" already ended the line. The next
  // two pieces join to in 11, one more than the baseline of 10.
  ASSERT_TRUE(waitFor([&] { return in() == 1; }));
  EXPECT_EQ(monitorSize(), 2u);

  // devRequest blocks this thread until the reply is whole, so another thread has to feed the
  // second piece.
  std::thread rest([&] {
    std::this_thread::sleep_for(20ms);
    port->feed("03,-,0\r\n");
  });
  auto r = devRequest(*app, app->slot(0), "#ID", "$ID,", 5s);
  rest.join();
  EXPECT_EQ(r.value, "$ID,010203,-,0");
  auto e = devRequest(*app, app->slot(0), "#AUTH,00", "$AUTH,", 5s);
  EXPECT_EQ(e.err, "RX-Q7 エラー $ERR,BUSY");
  // Replies are in the monitor but never reach the machine.
  EXPECT_EQ(monitorSize(), 4u);
  EXPECT_EQ(in(), 1);
  // What the core sent sits between them, marked.
  EXPECT_EQ(sentInMonitor(), (std::vector<std::string>{"#ID", "#AUTH,00"}));
}

TEST_F(ReadLoop, AReplacedPortFeedsNothingMore) {
  run();
  port->feed("$CNT,1,10,0,0,0,0,0,1,0,0\n");
  ASSERT_TRUE(waitFor([&] { return monitorSize() == 1; }));
  {
    std::lock_guard lk(app->mu);
    app->slot(0).conn().port.reset();  // the link was stopped or replaced
  }
  port->feed("$CNT,2,20,0,0,0,0,0,1,0,0\n");
  // Neither stop nor Close has been called, so this join returns only because the loop sees that
  // the port is no longer the connection's.
  loop.join();
  EXPECT_EQ(loopErr, "");
  EXPECT_EQ(monitorSize(), 1u);
  // The first line was only the baseline; had the second been handled, the count would be 10.
  EXPECT_EQ(in(), 0);
}

TEST(DevRequest, WithoutAPortTheErrorHasASpace) {
  char tmpl[] = "/tmp/kvr-devreq-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  auto app = NewApp(dir);
  auto r = devRequest(*app, app->slot(2), "#ID", "$ID,", 1s);
  EXPECT_EQ(r.err, "RX-Q7 に接続されていません");
  EXPECT_EQ(sendDevice(*app, app->slot(2), "S"), "RX-Q7に接続されていません");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvr
