/*
 * Drives the ranking loop through its one-tick entry, rankTick, against a scripted server and
 * board, and checks which calls go out, when, and what is left in the slot's rank state. World
 * supplies the RankIO hooks and records the calls and board commands; the RankLoop fixture owns an
 * App with one ready slot and signs snapshots with a test key. A test sets the answers, moves the
 * clock with at(), then compares paths and state. Spawned work runs inline, so everything can be
 * checked once the tick returns. The exception is the quit test, which runs rankLoop itself on
 * real threads.
 */
#include "app/rank_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "link/conn.h"
#include "rank/register.h"
#include "rxq7auth/snapshot.h"
#include "rxq7auth/testkey.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using Clock = RankIO::Clock;

// Given to the slot's Conn and also signed into each snapshot by signedLine. The two have to
// agree, or reports would stop at the signature check.
constexpr const char* kSN = "0A1B2C3D4E5F607182";

// The server and the board as the loop's workers see them, on a clock moved by hand. Workers run
// at once, inside rankTick.
struct World {
  // Holds its own copies, because method and path arrive as views and the body as a pointer, none
  // of which need outlive the call.
  struct Call {
    std::string method, path, token;
    json body;
  };
  // Starts 1000 hours after the clock's epoch, so a default-constructed time point lies far in the
  // past and is not mistaken for the present.
  Clock::time_point now{std::chrono::hours(1000)};
  std::vector<Call> calls;
  std::vector<std::string> commands;  // sent to the board
  // Answers of the server by path; the front one is used (and popped unless it is the last).
  std::map<std::string, std::deque<std::function<apiError(json&)>>> answers;
  std::function<Result<std::string>(const std::string& cmd)> board;  // set by the fixture
  std::function<void()> duringCall;                                  // runs inside each call

  // The hooks capture this, so the World must outlive each copy of the RankIO and must not move.
  // In return, a change to now, answers or board takes effect in copies already handed out.
  RankIO io() {
    RankIO io;
    io.call = [this](const std::string&, std::string_view method, std::string_view path,
                     const std::string& token, const nlohmann::ordered_json* body, json* result) {
      // The body is turned from ordered_json into plain json by way of its text, so tests compare
      // values without regard to key order. A call without a body is recorded as null.
      calls.push_back(Call{std::string(method), std::string(path), token,
                           body ? json::parse(body->dump()) : json()});
      if (duringCall) duringCall();
      // Looking up an unscripted path creates an empty queue, which is then answered with 404.
      auto& q = answers[std::string(path)];
      if (q.empty()) return apiError{404, "404 Not Found"};
      // Copied before the pop, which destroys the queue's element. With two answers queued, the
      // first call gets the first one and all later calls get the second.
      auto f = q.front();
      if (q.size() > 1) q.pop_front();
      json j;
      apiError e = f(j);
      // A failed call leaves the caller's result untouched, so the loop has only the error to go
      // by.
      if (e.ok() && result) *result = j;
      return e;
    };
    // The slot is ignored: one board stands behind all slots, and commands lists what was sent in
    // order.
    io.device = [this](App&, Slot&, const std::string& cmd, const std::string&,
                       std::chrono::milliseconds) {
      commands.push_back(cmd);
      return board(cmd);
    };
    io.now = [this] { return now; };
    io.clockText = [] { return std::string("12:34:56"); };
    // Runs the work on the caller's stack, so it has finished before spawn returns and no test has
    // to wait for it.
    io.spawn = [](std::function<void()> f) { f(); };
    return io;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.path);
    return out;
  }
};

// The answer keeps its own copy of j, so it can be given any number of times.
std::function<apiError(json&)> ok(json j) {
  return [j](json& out) {
    out = j;
    return apiError{};
  };
}
// Code 0 stands for no connection at all; other codes are HTTP statuses.
std::function<apiError(json&)> err(int code, const std::string& msg) {
  return [code, msg](json&) { return apiError{code, msg}; };
}

const std::string kStart = "/api/v1/session/start";
const std::string kReport = "/api/v1/session/report";

// Member order matters: t0 is initialised from world.now, and io, whose hooks point into world, is
// destroyed before it.
class RankLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "kvr-ranksess-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer. Each test
    // gets a directory of its own, which TearDown removes.
    dir_ = ::mkdtemp(t.data());
    app = NewApp(dir_);
    AppLock lk(app->mu);
    app->cfg.Rank.Enabled = true;
    app->cfg.Rank.Token = "tok";
    app->cfg.Rank.Server = "http://127.0.0.1:9";
    Conn& c = app->slot(0).conn();
    c.idConfirmed = true;
    c.SN = kSN;
    // The public half of the key that signedLine signs with, so an unaltered line passes the
    // loop's signature check.
    auto pub = P256Key::FromXY(key.xy());
    ASSERT_TRUE(pub.ok());
    c.pub = pub.value;
    app->slot(0).Start();
    world.board = [this](const std::string& cmd) { return signedLine(cmd); };
    world.answers[kStart] = {ok({{"sessionId", "s1"}, {"nonce", "c0ffee"}, {"model", "m7"},
                                 {"modelName", "機種"}})};
    world.answers[kReport] = {ok({{"nonce", "BEEF01"},
                                  {"rankToday", {{"diff", 3}, {"games", 4}, {"bonus", 5}, {"hamari", 6}}},
                                  {"rankModelToday", {{"diff", 1}}},
                                  {"session", {{"id", "s1"}}}})};
    io = world.io();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The board's answer to "#SIGN,<nonce>": a snapshot signed by its key over that nonce.
  Result<std::string> signedLine(const std::string& cmd) {
    // Takes what follows the comma: "#SIGN,C0FFEE" gives "C0FFEE". The text is signed exactly as
    // it came, so the letter case of the nonce matters.
    std::string nonce = cmd.substr(cmd.find(',') + 1);
    Snapshot s;
    // The rising first value makes each signing give a different line, so a snapshot sent again
    // can be told from a new one.
    s.Values = {++seq, 100, 80, 1, 2, 3, 4};
    s.Status = 5;
    auto msg = snapshotMessage(s, kSN, nonce);
    if (!msg.ok()) return Result<std::string>::fail("$ERR,SIGN");
    Bytes sig = key.sign(sha256(msg.value));
    char head[32];
    // Only the first value is written in hex. The tenth signing starts "$SCNT,A,100,80,1,2,3,4,5,"
    // and ends with the signature.
    std::snprintf(head, sizeof head, "$SCNT,%X", s.Values[0]);
    std::string line = head;
    for (int k = 1; k < 7; k++) line += "," + std::to_string(s.Values[k]);
    line += "," + std::to_string(s.Status) + "," + hexEncode(sig, true);
    return Result<std::string>{line, ""};
  }

  void tick() { rankTick(app, io); }
  // The time counts from the start of the test, not from the previous call: at(30s) after at(29s)
  // moves the clock by one second.
  void at(std::chrono::milliseconds since) {
    world.now = t0 + since;
    tick();
  }
  // Returns by value, so the result is copied out before the lock is released.
  template <class F>
  auto locked(F f) {
    AppLock lk(app->mu);
    return f(app->slot(0));
  }
  // A copy as of now; call it again after a tick to see the new state.
  RankState rank() {
    return locked([](Slot& s) REQUIRES(appLock) { return s.rank(); });
  }

  std::string dir_;
  testkey::KeyPair key;
  uint32_t seq = 0;
  std::shared_ptr<App> app;
  World world;
  RankIO io;
  Clock::time_point t0 = world.now;
};

// When the loop asks the server, over two minutes of a session with a failed report and a failed
// start in it.
TEST_F(RankLoop, ReportsEvery30sAndStartsAgain20sAfterAFailedStart) {
  // The rows are one continuous history, so their order and times depend on each other. The start
  // that fails at 121000 ms is due again at 121000 + 20000 = 141000, which is why 140999 expects
  // nothing.
  struct Row {
    int ms;
    const char* server;  // "ok", "down" (no connection), "429", "refuse" (400)
    std::vector<std::string> expect;
  } rows[] = {
      {0, "ok", {kStart, kReport}},  // a session starts and reports at once
      {1000, "ok", {}},
      {29000, "ok", {}},
      {30000, "ok", {kReport}},
      {45000, "ok", {}},
      {60000, "down", {kReport}},  // fails: kept, next in 30 s
      {61000, "ok", {}},
      {89999, "ok", {}},
      {90000, "429", {kReport}},  // refused for now: kept, next in 30 s
      {119000, "ok", {}},
      {120000, "refuse", {kReport}},  // refused: the session ends
      {121000, "down", {kStart}},     // a new one; it cannot start
      {122000, "ok", {}},
      {140999, "ok", {}},
      {141000, "ok", {kStart, kReport}},  // 20 s after the failed start
      {142000, "ok", {}},
  };
  // Saved because the failing rows overwrite the answers, and the "ok" rows put them back.
  auto startOK = world.answers[kStart];
  auto reportOK = world.answers[kReport];
  for (const auto& r : rows) {
    std::string mode = r.server;
    if (mode == "down") {
      world.answers[kStart] = {err(0, kRankUnreachable)};
      world.answers[kReport] = {err(0, kRankUnreachable)};
    } else if (mode == "429") {
      // The start's answer stays as the row before left it; neither this mode nor "refuse" expects
      // a start.
      world.answers[kReport] = {err(429, "混雑しています")};
    } else if (mode == "refuse") {
      world.answers[kReport] = {err(400, "受け付けません")};
    } else {
      world.answers[kStart] = startOK;
      world.answers[kReport] = reportOK;
    }
    world.calls.clear();
    at(std::chrono::milliseconds(r.ms));
    EXPECT_EQ(world.paths(), r.expect) << "at " << r.ms << " ms (" << mode << ")";
    // The work has returned by now, so busy must be clear after success, refusal and lost
    // connection alike.
    EXPECT_FALSE(rank().busy) << r.ms;
  }
}

TEST_F(RankLoop, ASessionReportsSignedSnapshotsAndItsRanksReachTheStatistics) {
  locked([](Slot& s) REQUIRES(appLock) {
    // Thirty lines whose second number runs from 0 to 87 in steps of 3. They come before the
    // session starts, and its first report still says 0 games.
    for (int k = 0; k < 30; k++) s.HandleLine("$CNT,1," + std::to_string(3 * k) + ",0,0,0,0");
    return 0;
  });
  at(0ms);
  ASSERT_EQ(world.paths(), (std::vector<std::string>{kStart, kReport}));
  const json& start = world.calls[0].body;
  EXPECT_EQ(start["sn"], kSN);
  EXPECT_EQ(start["pinMap"], json::array({3, 4, 5}));
  EXPECT_EQ(world.calls[0].token, "tok");
  // The nonce of the start, in upper case; the report carries the line as the board wrote it.
  ASSERT_EQ(world.commands, (std::vector<std::string>{"#SIGN,C0FFEE"}));
  const json& rep = world.calls[1].body;
  EXPECT_EQ(rep["sessionId"], "s1");
  // The leading 1 is the first value of seq; the rest of the line ends in a signature, so only the
  // start is compared.
  EXPECT_TRUE(rep["scnt"].get<std::string>().starts_with("$SCNT,1,100,80,"));
  EXPECT_EQ(rep["final"], false);
  EXPECT_EQ(rep["games"], 0);

  RankState r = rank();
  EXPECT_TRUE(r.Active);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.LastOK, "12:34:56");
  EXPECT_EQ(r.Model, "m7");
  EXPECT_EQ(r.MName, "機種");
  ASSERT_TRUE(r.sess);
  EXPECT_EQ(r.sess->Nonce, "BEEF01");  // the next snapshot is signed over the answer's nonce
  EXPECT_EQ(r.sess->Pending, "");
  Stats st = locked([this](Slot& s) REQUIRES(appLock) { return statsLocked(*app, s); });
  EXPECT_EQ(st.RankDiff, 3);
  EXPECT_EQ(st.RankHamari, 6);
  // The answer's rankModelToday holds only diff, and the three missing values come out as 0.
  EXPECT_EQ(st.RankModel, (std::array<int64_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(st.RankModelName, "機種");

  at(30s);
  EXPECT_EQ(world.commands.back(), "#SIGN,BEEF01");
}

// A snapshot stays in Pending until the server accepts it. Here it is refused with 429 at 0 s,
// meets no connection at 30 s and is accepted at 60 s.
TEST_F(RankLoop, ARefusedReportForNowResendsTheSameSnapshot) {
  world.answers[kReport] = {err(429, "混雑しています")};
  at(0ms);
  RankState r = rank();
  EXPECT_EQ(r.Err, "混雑しています");
  ASSERT_TRUE(r.sess);
  std::string first = world.calls.back().body["scnt"];
  EXPECT_EQ(r.sess->Pending, first);
  world.answers[kReport] = {err(0, kRankUnreachable)};
  at(30s);
  world.answers[kReport] = {ok({{"nonce", "AA"}})};
  at(60s);
  ASSERT_EQ(world.paths(), (std::vector<std::string>{kStart, kReport, kReport, kReport}));
  EXPECT_EQ(world.calls[2].body["scnt"], first);
  EXPECT_EQ(world.calls[3].body["scnt"], first);
  // Signing again would also have changed the line, since seq would have made its first value 2.
  EXPECT_EQ(world.commands.size(), 1u);  // signed once
  EXPECT_EQ(rank().Err, "");
  EXPECT_EQ(rank().sess->Pending, "");
}

// Server text that would reach the board is refused before it gets there, and never retried on
// the 30 s beat.
TEST_F(RankLoop, ANonceThatIsNotPlainHexNeverReachesTheBoard) {
  // The line break would end the "#SIGN" command and leave "R" as a line of its own for the board.
  world.answers[kStart] = {ok({{"sessionId", "s1"}, {"nonce", "00\r\nR"}})};
  at(0ms);
  EXPECT_TRUE(world.commands.empty());
  EXPECT_EQ(world.paths(), (std::vector<std::string>{kStart}));
  RankState r = rank();
  EXPECT_FALSE(r.sess);
  EXPECT_FALSE(r.Active);
  EXPECT_EQ(r.Err, kRankBadAnswer);

  // A report answering one ends the session: the ranks count, the nonce is never used.
  world.answers[kStart] = {ok({{"sessionId", "s2"}, {"nonce", "0011"}})};
  world.answers[kReport] = {ok({{"nonce", "11,S"}, {"rankToday", {{"diff", 9}}}})};
  // A start with an unusable answer waits like a failed one: 20 s.
  at(20s);
  EXPECT_EQ(world.paths(), (std::vector<std::string>{kStart, kStart, kReport}));
  EXPECT_EQ(world.commands, (std::vector<std::string>{"#SIGN,0011"}));
  r = rank();
  EXPECT_FALSE(r.sess);
  EXPECT_EQ(r.Err, kRankBadAnswer);
  // The ranks are taken from the answer even though its nonce ends the session.
  EXPECT_EQ((*r.Ranks)["diff"], 9);
  world.calls.clear();
  at(50s);  // 30 s later: a new session, not another try with that nonce
  EXPECT_EQ(world.paths(), (std::vector<std::string>{kStart, kReport}));
  // The start still answers with 0011, so the new session signs over that; a reused "11,S" would
  // show up here.
  EXPECT_EQ(world.commands.back(), "#SIGN,0011");
}

TEST_F(RankLoop, ASnapshotTheBoardsKeyDoesNotConfirmIsNeverSent) {
  // In the first case the board signs over C0FFEE11 when asked for C0FFEE, so the line is well
  // formed but the signature does not match.
  struct {
    const char* what;
    std::function<Result<std::string>(const std::string&)> board;
    std::string err;
  } cases[] = {
      {"signed over other bytes",
       [this](const std::string& cmd) { return signedLine(cmd + "11"); },
       kRankSigFailed},
      {"nine fields",
       [this](const std::string& cmd) {
         auto l = signedLine(cmd);
         size_t cut = l.value.rfind(',');
         size_t before = l.value.rfind(',', cut - 1);
         // Cuts out ",5", the status in front of the signature, leaving nine comma-separated parts
         // instead of ten.
         l.value.erase(before, cut - before);
         return l;
       },
       kRankSigFailed},
      {"board error", [](const std::string&) { return Result<std::string>::fail("RX-Q7 エラー $ERR,SIGN"); },
       "RX-Q7 エラー $ERR,SIGN"},
  };
  int t = 0;
  for (const auto& c : cases) {
    world.board = c.board;
    world.calls.clear();
    at(std::chrono::seconds(t));
    EXPECT_EQ(world.paths(), (std::vector<std::string>{kStart})) << c.what;
    RankState r = rank();
    EXPECT_EQ(r.Err, c.err) << c.what;
    // A bad snapshot does not end the session, which is why the retry expects a report without a
    // new start.
    ASSERT_TRUE(r.sess) << c.what;
    EXPECT_EQ(r.sess->Pending, "") << c.what;
    // Tried again 30 s later with a good board.
    world.board = [this](const std::string& cmd) { return signedLine(cmd); };
    world.calls.clear();
    at(std::chrono::seconds(t + 29));
    EXPECT_TRUE(world.calls.empty()) << c.what;
    at(std::chrono::seconds(t + 30));
    EXPECT_EQ(world.paths(), (std::vector<std::string>{kReport})) << c.what;
    EXPECT_EQ(rank().Err, "") << c.what;
    // Ends the session for the next case.
    locked([](Slot& s) REQUIRES(appLock) {
      // Drops the session directly, without a final report, so the next case begins with a start.
      s.rank().sess.reset();
      return 0;
    });
    // The last report was at t + 30, so 100 s is beyond the 20 s and 30 s waits and no case delays
    // the next.
    t += 100;
  }
}

// A session belongs to one machine name, maker and pin map. Changing any of them closes it with a
// final report and opens another, while a stopped machine only closes it. Without the board
// nothing can be signed, so no call is made.
TEST_F(RankLoop, EndsWithAFinalReportOrSilentlyWhenTheBoardIsGone) {
  struct {
    const char* what;
    // Called with the app lock held, which the thread safety analysis cannot see through
    // std::function; hence it is switched off on the lambdas.
    std::function<void(Slot&)> change;
    std::vector<std::string> expect;  // at the change
    bool restarts;                    // a new session on the next tick
  } cases[] = {
      {"stopped", [](Slot& s) NO_THREAD_SAFETY_ANALYSIS { s.Stop(); }, {kReport}, false},
      {"machine name", [](Slot& s) NO_THREAD_SAFETY_ANALYSIS {
         s.editSettings([](Settings& x) { x.MachineName = "別の機種"; }, false);
       }, {kReport}, true},
      {"maker", [](Slot& s) NO_THREAD_SAFETY_ANALYSIS {
         s.editSettings([](Settings& x) { x.MakerName = "別のメーカー"; }, false);
       }, {kReport}, true},
      {"pins", [](Slot& s) NO_THREAD_SAFETY_ANALYSIS {
         s.editSettings([](Settings& x) { x.PinMap = {4, 3, 5}; }, false);
       }, {kReport}, true},
      {"board unplugged", [](Slot& s) NO_THREAD_SAFETY_ANALYSIS { s.conn().idConfirmed = false; },
       {}, false},
  };
  int t = 0;
  for (const auto& c : cases) {
    // Undoes the stop or unplugging of the case before.
    locked([](Slot& s) REQUIRES(appLock) {
      s.conn().idConfirmed = true;
      s.Start();
      return 0;
    });
    // A session restarted by the previous case is still alive here, so this tick may start one or
    // just report; only Active is checked.
    at(std::chrono::seconds(t));
    ASSERT_TRUE(rank().Active) << c.what;
    world.calls.clear();
    locked([&](Slot& s) REQUIRES(appLock) {
      c.change(s);
      return 0;
    });
    // The final report goes out on the next tick and does not wait for the 30 s beat.
    at(std::chrono::seconds(t + 1));
    EXPECT_EQ(world.paths(), c.expect) << c.what;
    if (!c.expect.empty()) {
      EXPECT_EQ(world.calls[0].body["final"], true) << c.what;
    }
    EXPECT_FALSE(rank().Active) << c.what;
    EXPECT_FALSE(rank().sess) << c.what;
    world.calls.clear();
    at(std::chrono::seconds(t + 2));
    std::vector<std::string> next;
    if (c.restarts) next = {kStart, kReport};
    EXPECT_EQ(world.paths(), next) << c.what;
    t += 100;
  }
}

// The token changes while the start is under way. The server still answers with a good session,
// but it belongs to the old login, so it is dropped and no report follows.
TEST_F(RankLoop, ALoginChangedDuringTheStartKeepsNothing) {
  world.duringCall = [this] {
    AppLock lk(app->mu);
    app->cfg.Rank.Token = "another";
  };
  at(0ms);
  EXPECT_EQ(world.paths(), (std::vector<std::string>{kStart}));
  RankState r = rank();
  EXPECT_FALSE(r.sess);
  EXPECT_FALSE(r.Active);
  EXPECT_FALSE(r.busy);
}

TEST_F(RankLoop, NothingHappensWithoutLoginOrAboveTheMachineCount) {
  locked([this](Slot& s) REQUIRES(appLock) {
    s.rank().Err = "old";
    app->cfg.Rank.Enabled = false;
    // Slot 1 is made as ready as slot 0, so only the configured machine count can keep it out.
    Conn& c = app->slot(1).conn();
    c.idConfirmed = true;
    c.SN = kSN;
    c.pub = s.conn().pub;
    app->slot(1).Start();
    return 0;
  });
  at(0ms);
  EXPECT_TRUE(world.calls.empty());
  EXPECT_EQ(rank().Err, "");  // nothing to show while ranking is off
  locked([this](Slot&) REQUIRES(appLock) {
    app->cfg.Rank.Enabled = true;
    app->cfg.Rank.Token = "two words";  // could never be sent
    return 0;
  });
  at(1s);
  EXPECT_TRUE(world.calls.empty());
  locked([this](Slot& s) REQUIRES(appLock) {
    app->cfg.Rank.Token = "tok";
    // Slot 0 never got a session, so stopping it calls for no final report.
    s.Stop();  // machine 2 counts, but only one machine is configured
    return 0;
  });
  at(2s);
  EXPECT_TRUE(world.calls.empty());
}

TEST_F(RankLoop, TheLoopEndsAtQuitAndNeverKeepsTheApplication) {
  std::thread t([w = std::weak_ptr<App>(app), io = io] { rankLoop(w, io); });
  // A stop request stays set, so it makes no difference whether the loop has reached its wait yet.
  app->quit.request_stop();
  t.join();  // its wait ends with the quit signal
  // Counted after the join, when only the fixture's own pointer may be left.
  EXPECT_EQ(app.use_count(), 1);

  // An application that goes away ends the loop too: it was only ever held for one pass.
  auto other = NewApp(dir_ + "/other");
  std::weak_ptr<App> w = other;
  std::thread u([w, io = io] { rankLoop(w, io); });
  // If the loop is in the middle of a pass, it holds the last reference and the application is
  // destroyed on that thread.
  other.reset();
  // A loop that failed to notice would hang the test here, not fail an expectation.
  u.join();
  EXPECT_TRUE(w.expired());
}

// The first final report goes out at once, at 5 s, but after it fails the next try is due at 5 +
// 30 = 35 s. The session stays active until the server has accepted it.
TEST_F(RankLoop, AFailedFinalReportWaitsItsTurnLikeAnyOther) {
  at(0ms);
  locked([](Slot& s) REQUIRES(appLock) {
    s.Stop();
    return 0;
  });
  auto good = world.answers[kReport];
  world.answers[kReport] = {err(0, kRankUnreachable)};
  world.calls.clear();
  at(5s);
  EXPECT_EQ(world.paths(), (std::vector<std::string>{kReport}));
  EXPECT_TRUE(rank().Active);
  // The last of these, 34 s, is 29 s after the failure.
  for (auto t : {6s, 20s, 34s}) at(t);  // not once a second against a server that is down
  EXPECT_EQ(world.calls.size(), 1u);
  world.answers[kReport] = good;
  at(35s);
  ASSERT_EQ(world.calls.size(), 2u);
  EXPECT_EQ(world.calls[1].body["final"], true);
  // The retry carries the kept snapshot, not a new signature from the stopped machine.
  EXPECT_EQ(world.calls[1].body["scnt"], world.calls[0].body["scnt"]);
  EXPECT_FALSE(rank().Active);
  EXPECT_FALSE(rank().sess);
}

TEST_F(RankLoop, TheServerEndingTheSessionShowsItsReasonAndANewOneStarts) {
  // The list is built, copying the usual answer out of the queue, before the assignment replaces
  // that queue. The first report gets the restart and later ones the usual answer.
  world.answers[kReport] = {ok({{"restart", true}, {"reason", "日付が変わりました"}}),
                            world.answers[kReport].front()};
  at(0ms);
  RankState r = rank();
  EXPECT_FALSE(r.sess);
  EXPECT_FALSE(r.Active);
  EXPECT_EQ(r.Err, "日付が変わりました");
  world.calls.clear();
  // One second is enough: the start itself did not fail, so the 20 s wait does not apply.
  at(1s);
  EXPECT_EQ(world.paths(), (std::vector<std::string>{kStart, kReport}));
  EXPECT_TRUE(rank().Active);
  // The server's reason is shown only until the new session's report succeeds.
  EXPECT_EQ(rank().Err, "");
}

}  // namespace
}  // namespace kvr
