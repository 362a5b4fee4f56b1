#include "live/stream_hub.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>

namespace kvr {

// A write of the stream's thread in progress, without a thread.
struct HubClientProbe {
  static void beginWrite(HubClient& c) { c.beginWrite(); }
  static void endWrite(HubClient& c) { c.endWrite(true); }
};

namespace {

// What the stream's thread of c writes now (its client has no socket: through the sink).
std::string posted(const std::shared_ptr<HubClient>& c) {
  std::string got;
  EXPECT_TRUE(c->writePosted([&](const std::string& t) {
    got += t;
    return true;
  }));
  return got;
}

// The application as the passes see it: per machine an epoch, a change counter and the lengths of
// its lists, the newest event number and the info text. pass() plans and records like the
// stream's own pass, without machines behind it.
struct World {
  struct M {
    int64_t epoch = 1, ver = 1;
    size_t hist = 0, pts = 1;
  };
  std::array<M, kMachines> m{};
  int64_t evSeq = 0;
  std::string info = R"({"v":1})";
  int passes = 0;

  void change(size_t i, size_t newPts = 1) {
    m[i].ver++;
    m[i].pts += newPts;
  }

  PassCopy pass(StreamClient& st) {
    passes++;
    PassCopy p;
    for (size_t i = 0; i < kMachines; i++) {
      DataPlan plan = planData(st.sent[i], m[i].epoch, m[i].ver, m[i].hist, m[i].pts);
      if (!plan.send) continue;
      DataCopy c;
      c.m = static_cast<int>(i + 1);
      c.epoch = m[i].epoch;
      c.full = plan.full;
      c.histFrom = plan.histFrom;
      c.ptFrom = plan.ptFrom;
      c.points.resize(plan.full ? m[i].pts : m[i].pts - plan.ptFrom);
      p.data.push_back(std::move(c));
      markSent(st.sent[i], m[i].epoch, m[i].ver, m[i].hist, m[i].pts);
    }
    for (int64_t s = st.lastSeq + 1; s <= evSeq; s++) p.events.push_back(evMsg{1, {}, s});
    st.lastSeq = evSeq;
    if (st.infoChanged(info)) p.info = info;
    return p;
  }
  StreamHub::PassFn fn() {
    return [this](StreamClient& st) { return pass(st); };
  }
};

struct HubTest : ::testing::Test {
  World w;
  std::unique_ptr<StreamHub> hubp = std::make_unique<StreamHub>();
  StreamHub& hub() { return *hubp; }
  void restart() {
    w = World{};
    hubp = std::make_unique<StreamHub>();
  }

  // A stream that connects now: counted, its burst made, joined.
  std::shared_ptr<HubClient> connect(int fd = -1) {
    auto c = std::make_shared<HubClient>();
    if (fd >= 0) c->attach(fd, std::chrono::milliseconds(2000));
    AppLock lk(mu);
    hub().addLocked(c);
    c->state.lastSeq = w.evSeq;
    w.pass(c->state);
    hub().joinLocked(c);
    return c;
  }
  bool inStep(const std::shared_ptr<HubClient>& c) {
    AppLock lk(mu);
    return c->inStep;
  }
  StreamHub::Window close() {
    StreamHub::Window win;
    {
      AppLock lk(mu);
      win = hub().closeLocked(w.fn());
    }
    StreamHub::deliver(win);
    return win;
  }
  AppMutex mu;
};

TEST_F(HubTest, ClientsInStepGetOneTextMadeByOnePassPerWindow) {
  auto a = connect(), b = connect(), c = connect();
  EXPECT_TRUE(inStep(a) && inStep(b) && inStep(c)) << "an idle application: all joined in step";
  EXPECT_FALSE(hub().window()->take()) << "nothing to catch up";

  w.change(1, 2);
  w.evSeq++;
  int before = w.passes;
  auto win = close();
  EXPECT_EQ(w.passes, before + 1) << "one pass for all three";
  EXPECT_EQ(win.inStep.size(), 3u);
  EXPECT_TRUE(win.catchUps.empty());
  ASSERT_EQ(win.shared.data.size(), 1u);
  EXPECT_EQ(win.shared.data[0].m, 2);
  EXPECT_FALSE(win.shared.data[0].full);
  EXPECT_EQ(win.shared.events.size(), 1u);
  std::string text = posted(a);
  EXPECT_EQ(text, passText(win.shared));
  EXPECT_EQ(posted(b), text);
  EXPECT_EQ(posted(c), text);

  // Nothing changed: no text at all.
  close();
  EXPECT_EQ(posted(a), "");
}

TEST_F(HubTest, UnreadTextIsExtendedAndStaysInOneWrite) {
  auto a = connect();
  w.change(0);
  close();
  w.change(3);
  close();  // a's thread has not taken the first text yet: it is not writing, still in step
  EXPECT_TRUE(inStep(a));
  std::string both = posted(a);
  EXPECT_NE(both.find("\"m\":1,"), std::string::npos);
  EXPECT_NE(both.find("\"m\":4,"), std::string::npos);
  EXPECT_LT(both.find("\"m\":1,"), both.find("\"m\":4,")) << "in window order";
}

// A client in step that is still writing when a window closes gets nothing from it; once its write
// is done it catches up with a pass of its own from what it was sent, and is in step again.
TEST_F(HubTest, ALaggingClientLeavesThePathCatchesUpAndRejoins) {
  struct Case {
    const char* what;
    bool writing;    // blocked in a write
    bool flooded;    // text beyond the bound waiting, its thread not running
  } cases[] = {{"slow reader", true, false}, {"thread not running", false, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    auto a = connect(), b = connect();
    w.change(0, 3);
    close();
    posted(a);
    posted(b);
    if (k.writing) HubClientProbe::beginWrite(*b);
    if (k.flooded) {
      // Posted by earlier windows and never taken: far beyond what a reader that keeps up has.
      StreamHub::Window big;
      big.inStep.push_back(b);
      big.shared.info = std::string(HubClient::kMaxPending + 1, 'x');
      StreamHub::deliver(big);
    }
    const World::M sentToB = w.m[0];  // what b has (or is writing)

    w.change(0, 2);
    auto win = close();
    EXPECT_EQ(win.inStep.size(), 1u) << "only a";
    EXPECT_FALSE(inStep(b));
    EXPECT_TRUE(win.catchUps.empty()) << "b is still busy";
    w.change(0, 2);
    w.change(2, 1);
    close();
    EXPECT_FALSE(inStep(b));

    // b's write ends (or its thread gets to write): it asks for a window, which catches it up.
    if (k.writing) HubClientProbe::endWrite(*b);
    if (k.flooded) posted(b);
    EXPECT_TRUE(hub().window()->take()) << "the window is armed";
    posted(a);
    win = close();
    EXPECT_TRUE(win.inStep.size() == 1 && win.inStep[0] == a);
    ASSERT_EQ(win.catchUps.size(), 1u);
    const PassCopy& p = win.catchUps[0].second;
    ASSERT_EQ(p.data.size(), 2u) << "machines 1 and 3";
    EXPECT_EQ(p.data[0].m, 1);
    EXPECT_FALSE(p.data[0].full);
    EXPECT_EQ(p.data[0].ptFrom, sentToB.pts - 1) << "from what b had, not from what a had";
    EXPECT_EQ(p.data[0].points.size(), w.m[0].pts - (sentToB.pts - 1));
    EXPECT_EQ(p.data[1].m, 3);
    EXPECT_EQ(posted(b), passText(p));
    EXPECT_EQ(posted(a), "") << "nothing new for a";
    EXPECT_TRUE(inStep(b));

    // In step again: the next change reaches both as one text.
    w.change(1);
    close();
    std::string text = posted(a);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(posted(b), text);
  }
}

TEST_F(HubTest, ANewClientJoinsInStepOnlyWhenItsBurstMatchesTheSharedRecord) {
  auto a = connect();
  EXPECT_TRUE(inStep(a)) << "nobody in step: the shared record starts from the first client";
  {
    AppLock lk(mu);
    EXPECT_TRUE(sameSent(hub().sharedLocked(), a->state));
  }
  w.change(2);  // a change whose window has not closed yet
  w.info = R"({"v":2})";
  auto b = connect();
  EXPECT_FALSE(inStep(b)) << "b was sent the change, a not yet";
  EXPECT_TRUE(hub().window()->take());
  auto win = close();
  ASSERT_EQ(win.inStep.size(), 1u);
  EXPECT_EQ(win.shared.info, R"({"v":2})");
  ASSERT_EQ(win.catchUps.size(), 1u);
  EXPECT_TRUE(win.catchUps[0].second.empty()) << "b already has everything";
  EXPECT_EQ(posted(b), "");
  EXPECT_TRUE(inStep(b));
  EXPECT_FALSE(posted(a).empty());

  // A client that connects to an idle application where others are in step joins at once.
  auto c = connect();
  EXPECT_TRUE(inStep(c));
  EXPECT_FALSE(hub().window()->take());
}

TEST_F(HubTest, AClientThatLeftIsNoLongerServed) {
  auto a = connect(), b = connect();
  {
    AppLock lk(mu);
    hub().removeLocked(b);
    EXPECT_EQ(hub().sizeLocked(), 1u);
  }
  w.change(0);
  auto win = close();
  ASSERT_EQ(win.inStep.size(), 1u);
  EXPECT_EQ(win.inStep[0], a);
  EXPECT_EQ(posted(b), "");
}

// Everything readable on fd within ms.
std::string readAll(int fd, int ms) {
  std::string got;
  char buf[65536];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, ms) > 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

std::string chunk(const std::string& text) { return *HubFrame::of(text).chunk; }

TEST_F(HubTest, TheHubWritesChunksToAnIdleSocketAndLeavesWhatItCannotToTheStream) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 8192;
  ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto a = connect(sv[0]);
  auto sink = [](const std::string&) {
    ADD_FAILURE() << "an attached client writes to its socket";
    return false;
  };

  w.change(0);
  close();  // before the burst is written: the frame waits for the stream's thread
  EXPECT_EQ(readAll(sv[1], 50), "");
  ASSERT_TRUE(a->write("BURST", sink));
  ASSERT_TRUE(a->writePosted(sink));
  std::string got = readAll(sv[1], 50);
  ASSERT_EQ(got.substr(0, 10), chunk("BURST")) << "the burst first, as one chunk";
  EXPECT_EQ(got.substr(0, 3), "5\r\n");

  w.change(1);
  auto win = close();
  EXPECT_EQ(readAll(sv[1], 50), chunk(passText(win.shared))) << "sent by the hub itself";
  EXPECT_FALSE(a->waitPosted({}, std::chrono::steady_clock::now())) << "nothing left for the thread";

  // A frame the socket does not take whole: the rest waits for the stream's thread, and the
  // client no longer counts as in step at the next window.
  w.info = std::string(200000, 'i');
  win = close();
  std::string big = chunk(passText(win.shared));
  EXPECT_TRUE(a->waitPosted({}, std::chrono::steady_clock::now()));
  w.change(2);
  close();
  EXPECT_FALSE(inStep(a));
  std::string read;
  std::thread reader([&] { read = readAll(sv[1], 500); });
  EXPECT_TRUE(a->writePosted(sink));
  reader.join();
  EXPECT_EQ(read, big) << "the rest of the chunk, nothing in between";

  a->detach();
  EXPECT_TRUE(a->gone());
  EXPECT_FALSE(a->write("late", sink));
  w.change(3);
  close();
  EXPECT_EQ(readAll(sv[1], 50), "") << "no write after the stream let its socket go";
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(PassText, InfoThenDataInMachineOrderThenAlarms) {
  PassCopy p;
  p.info = R"({"i":1})";
  DataCopy d1, d3;
  d1.m = 1;
  d3.m = 3;
  p.data = {d1, d3};
  p.events.push_back(evMsg{2, Event{"big", "BIG", 0}, 7});
  std::string t = passText(p);
  size_t info = t.find("event: info\n"), m1 = t.find("{\"m\":1,"), m3 = t.find("{\"m\":3,"),
         alarm = t.find("event: alarm\ndata: {\"m\":2,");
  ASSERT_NE(info, std::string::npos);
  ASSERT_NE(alarm, std::string::npos);
  EXPECT_LT(info, m1);
  EXPECT_LT(m1, m3);
  EXPECT_LT(m3, alarm);
  EXPECT_EQ(t.substr(0, info + 12), "event: info\n");
  EXPECT_EQ(t.substr(t.size() - 2), "\n\n");
  EXPECT_EQ(passText(PassCopy{}), "");
}

}  // namespace
}  // namespace kvr
