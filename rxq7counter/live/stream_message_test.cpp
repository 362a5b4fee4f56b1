/*
 * Checks the path of a client's message from the send decision through the cached texts to the
 * framed output. The pure functions are compared with literal JSON or with the general encoder's
 * result. The cache tests use a clock moved by hand, so a step of 1000 µs stays inside the reuse
 * window and a step of kReuseUs ends it. Tests that call dataForClientLocked repeatedly keep one
 * SentMachine per client, and each call depends on what the previous one recorded.
 */
#include "live/stream_message.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/jsonio.h"
#include "engine/machine.h"

namespace kvr {
namespace {

using OJson = nlohmann::ordered_json;

// Partial rows all expect 2 and 49, because the offsets come from the record of 2 entries and 50
// points, not from the current lengths. In the first row the counter 0 equals the default one, so
// only the epoch of -1 makes it send.
TEST(PlanData, DecidesFullPartialOrNothing) {
  SentMachine none;
  SentMachine s;
  markSent(s, 3, 10, 2, 50);  // epoch 3, ver 10, 2 history entries, 50 points sent
  struct Case {
    const char* what;
    SentMachine sent;
    int64_t epoch, ver;
    size_t hist, pts;
    bool send, full;
    size_t histFrom, ptFrom;
  } cases[] = {
      {"nothing sent yet", none, 0, 0, 0, 1, true, true, 0, 0},
      {"unchanged", s, 3, 10, 2, 50, false, false, 0, 0},
      {"new points", s, 3, 11, 2, 53, true, false, 2, 49},
      {"counter moved, lists the same", s, 3, 11, 2, 50, true, false, 2, 49},
      {"new bonus", s, 3, 12, 3, 55, true, false, 2, 49},
      {"reset raised the epoch", s, 4, 11, 2, 50, true, true, 0, 0},
      {"history shrank", s, 3, 11, 1, 60, true, true, 0, 0},
      {"points shrank", s, 3, 11, 2, 1, true, true, 0, 0},
  };
  for (const auto& c : cases) {
    // Names the table row in a failure, since all rows share the same expectations.
    SCOPED_TRACE(c.what);
    DataPlan p = planData(c.sent, c.epoch, c.ver, c.hist, c.pts);
    EXPECT_EQ(p.send, c.send);
    EXPECT_EQ(p.full, c.full);
    EXPECT_EQ(p.histFrom, c.histFrom);
    EXPECT_EQ(p.ptFrom, c.ptFrom);
  }
}

// With no points sent, subtracting one would wrap to a huge index, and the clamp in dataCopyLocked
// would then copy no points at all.
TEST(PlanData, NoPointsSentGivesPtFromZero) {
  SentMachine s;
  markSent(s, 0, 1, 0, 0);
  DataPlan p = planData(s, 0, 2, 0, 1);
  EXPECT_TRUE(p.send);
  EXPECT_FALSE(p.full);
  EXPECT_EQ(p.ptFrom, 0u);
}

struct Pt {
  int g;
};
// Must stay in the namespace of Pt, because the JSON library finds it by argument-dependent
// lookup.
void to_json(OJson& j, const Pt& p) { j = OJson{{"g", p.g}}; }

// Index 3 is exactly the end and 9 lies past it; both must give an empty array rather than read
// outside the vector.
TEST(TailJson, CutsFromIndex) {
  std::vector<Pt> v{{1}, {2}, {3}};
  EXPECT_EQ(jsonio::encode(tailJson(v, 0)), R"([{"g":1},{"g":2},{"g":3}])");
  EXPECT_EQ(jsonio::encode(tailJson(v, 2)), R"([{"g":3}])");
  EXPECT_EQ(jsonio::encode(tailJson(v, 3)), "[]");
  EXPECT_EQ(jsonio::encode(tailJson(v, 9)), "[]");
}

// Fills the carry, both flags and nonzero offsets whatever full is, unlike dataCopyLocked. The
// tests can then show that dataMsgText itself chooses by the full flag what to write.
DataCopy copyWith(bool full) {
  DataCopy c;
  c.m = 2;
  c.epoch = 7;
  // The escape is literal text inside a raw string. It has to reach the message unchanged, which
  // shows that the settings are joined in and not encoded a second time.
  c.texts.settings = std::make_shared<const std::string>(R"({"name":"a\u003cb"})");
  c.texts.stats = std::make_shared<const std::string>(R"({"id":2})");
  c.conn = connJson("受信中", "", "ABC", 12, true);
  c.full = full;
  Bonus b;
  b.No = 1;
  b.Type = "BIG";
  c.history = {b};
  c.points = {Point{5, -3, 0, 2}};
  c.carry = {CarryEnt{"BIG", 40}};
  c.carryCycle = true;
  c.carryTenjo = true;
  c.histFrom = 1;
  c.ptFrom = 4;
  return c;
}

// The copy holds offsets 1 and 4, yet a full message must say 0 for both. The connection has no
// lastLine because copyWith leaves it at its default of 0.
TEST(DataMsg, FullMessageKeysInOrder) {
  DataCopy c = copyWith(true);
  // The expected history comes from the encoder, so this test does not depend on which fields a
  // Bonus writes.
  std::string hist = jsonio::encode(OJson::array({OJson(c.history[0])}));
  EXPECT_EQ(dataMsgText(c),
            R"({"m":2,"epoch":7,"settings":{"name":"a\u003cb"},"stats":{"id":2},)"
            R"("history":)" + hist + R"(,"points":[{"g":5,"d":-3,"k":0,"p":2}],)"
            R"("conn":{"status":"受信中","err":"","sn":"ABC","serial":12,"ble":true},)"
            R"("full":true,"carry":[{"type":"BIG","g":40}],"carryCycle":true,"carryTenjo":true,)"
            R"("histFrom":0,"ptFrom":0})");
}

// Both carry flags are true in the copy and must still come out false. A missing key would read as
// null and fail these comparisons, so they also prove that the keys are present.
TEST(DataMsg, PartialMessageHasNoCarryAndItsOffsets) {
  auto j = nlohmann::json::parse(dataMsgText(copyWith(false)));
  EXPECT_FALSE(j.contains("carry"));
  EXPECT_EQ(j["full"], false);
  EXPECT_EQ(j["carryCycle"], false);
  EXPECT_EQ(j["carryTenjo"], false);
  EXPECT_EQ(j["histFrom"], 1);
  EXPECT_EQ(j["ptFrom"], 4);
}

// An empty carry leaves the key out even in a full message; it is not written as an empty array.
TEST(DataMsg, FullMessageLeavesOutEmptyCarry) {
  DataCopy c = copyWith(true);
  c.carry.clear();
  EXPECT_FALSE(nlohmann::json::parse(dataMsgText(c)).contains("carry"));
}

// Ties the hand-written text to the general encoder, so a changed key or key order on either side
// fails here. The int64_t limits exercise the longest numbers appendInt has to hold, and a null
// pointer is valid with a count of 0.
TEST(PointsJson, SameTextAsTheRecordsJsonForm) {
  std::vector<Point> v{{0, 0, 0, -1}, {12, -36, 1, 15}, {INT64_MIN, INT64_MAX, 3, 16}};
  EXPECT_EQ(pointsJson(v.data(), v.size()), jsonio::encode(tailJson(v, 0)));
  EXPECT_EQ(pointsJson(nullptr, 0), "[]");
}

// The blank line is what ends an event. The ping starts with a colon, which makes it a comment
// that event stream readers ignore.
TEST(SseFrame, NamesAndTerminates) {
  EXPECT_EQ(sseFrame("data", R"({"m":1})"), "event: data\ndata: {\"m\":1}\n\n");
  EXPECT_EQ(kSsePing, ": ping\n\n");
}

// The first text counts as a change because lastInfo starts empty.
TEST(StreamClient, InfoSentOnlyWhenTextChanges) {
  StreamClient c;
  EXPECT_TRUE(c.infoChanged(R"({"a":1})"));
  EXPECT_FALSE(c.infoChanged(R"({"a":1})"));
  EXPECT_TRUE(c.infoChanged(R"({"a":2})"));
}

// takeEvents is a template that needs nothing but Seq, so this stands in for a real event.
struct QEv {
  int64_t Seq;
};

// Sequence 5 equals lastSeq and is skipped, so only 6 and 7 are taken. The second call sees the
// same queue with lastSeq at 7 and takes nothing; after 8 is added, that one alone is delivered.
TEST(StreamClient, TakesOnlyEventsAfterTheLastDelivered) {
  StreamClient c;
  c.lastSeq = 5;  // the sequence when the client connected
  std::deque<QEv> q{{4}, {5}, {6}, {7}};
  std::vector<int64_t> got;
  c.takeEvents(q, [&](const QEv& e) { got.push_back(e.Seq); });
  EXPECT_EQ(got, (std::vector<int64_t>{6, 7}));
  EXPECT_EQ(c.lastSeq, 7);
  got.clear();
  c.takeEvents(q, [&](const QEv& e) { got.push_back(e.Seq); });
  EXPECT_TRUE(got.empty());
  q.push_back({8});
  c.takeEvents(q, [&](const QEv& e) { got.push_back(e.Seq); });
  EXPECT_EQ(got, (std::vector<int64_t>{8}));
}

}  // namespace
}  // namespace kvr

namespace kvr {
namespace {

// A machine with a given history and graph, as the builder sees it.
std::unique_ptr<Machine> machineWith(size_t hist, size_t pts) {
  auto m = NewMachine(2);
  // Clearing first makes the lists hold exactly the requested counts, whatever a new machine
  // starts with.
  m->St.History.clear();
  m->St.Points.clear();
  for (size_t i = 0; i < hist; i++) {
    Bonus b;
    b.No = static_cast<int64_t>(i + 1);
    b.Type = "BIG";
    m->St.History.push_back(b);
  }
  // G equals the index, so a test can tell from a copied point where the tail was cut.
  for (size_t i = 0; i < pts; i++) m->St.Points.push_back(Point{static_cast<int64_t>(i), 0, 0, 1});
  return m;
}

// A manual microsecond clock for the cache.
struct ManualUs {
  int64_t t = 1'000'000;
  StreamCache::MicroClock fn() {
    // The function refers to this object, so the clock must outlive the cache and must not be
    // moved elsewhere. The tests declare it before the cache.
    return [this] { return t; };
  }
};

TEST(StreamCache, TheConnectionCarriesTheLastLineOnlyOnceALineArrived) {
  EXPECT_EQ(connJson("受信中", "", "", 0, false), R"({"status":"受信中","err":"","sn":"","serial":0,"ble":false})");
  EXPECT_EQ(connJson("受信中", "", "", 0, false, 6000),
            R"({"status":"受信中","err":"","sn":"","serial":0,"ble":false,"lastLine":6000})");
  // Only lastLine differs between the two calls, which shows that it belongs to the fields the
  // cache compares.
  StreamCache cache;
  EXPECT_EQ(cache.connTextLocked(0, "受信中", "", "", 0, false, 1000), connJson("受信中", "", "", 0, false, 1000));
  EXPECT_EQ(cache.connTextLocked(0, "受信中", "", "", 0, false, 6000), connJson("受信中", "", "", 0, false, 6000))
      << "a newer time is encoded again";
}

// Follows one client through a full message, no message, a partial one and a full one after a
// reset. The cache index 1 is passed separately from the machine, which is made with
// NewMachine(2).
TEST(DataForClient, FirstMessageIsFullThenOnlyTheTail) {
  auto m = machineWith(2, 10);
  m->St.CycleCarry = {CarryEnt{"BIG", 120}};
  m->St.CarryNoCycle = true;
  ManualUs clock;
  StreamCache cache(clock.fn());
  SentMachine sent;
  // Counts the snapshots, to prove that a pass with nothing to send does not ask for one.
  int statsAsked = 0;
  auto stats = [&] {
    statsAsked++;
    return m->Stats();
  };

  auto full = dataForClientLocked(sent, 1, *m, 1, cache, stats, "{}");
  ASSERT_TRUE(full.has_value());
  EXPECT_TRUE(full->full);
  EXPECT_EQ(full->history.size(), 2u);
  EXPECT_EQ(full->points.size(), 10u);
  EXPECT_EQ(full->carry.size(), 1u);
  // The copy holds the opposite of CarryNoCycle, which was set to true above.
  EXPECT_FALSE(full->carryCycle);
  EXPECT_EQ(*full->texts.settings, jsonio::encode(OJson(m->Set)));

  EXPECT_FALSE(dataForClientLocked(sent, 1, *m, 1, cache, stats, "{}"));  // nothing changed
  EXPECT_EQ(statsAsked, 1) << "no snapshot for a machine that is not sent";

  m->St.Points.push_back(Point{10, 3, 0, 2});
  m->St.Points.push_back(Point{11, 5, 0, 2});
  // A step of exactly kReuseUs is enough, because the cache compares with at least, not more than.
  clock.t += StreamCache::kReuseUs;
  auto part = dataForClientLocked(sent, 1, *m, 2, cache, stats, "{}");
  ASSERT_TRUE(part.has_value());
  EXPECT_FALSE(part->full);
  EXPECT_EQ(part->histFrom, 2u);
  EXPECT_TRUE(part->history.empty());
  // Ten points were sent, so the tail starts at index 9 and the 12 present now give three.
  EXPECT_EQ(part->ptFrom, 9u);
  ASSERT_EQ(part->points.size(), 3u);  // the last point sent, again, and the two new ones
  EXPECT_EQ(part->points[0].G, 9);
  EXPECT_TRUE(part->carry.empty());

  m->Reset();  // raises the epoch
  // The clock has not moved, but the raised epoch is part of the cache key, so the texts are made
  // anew.
  auto again = dataForClientLocked(sent, 1, *m, 3, cache, stats, "{}");
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->full);
  EXPECT_EQ(again->points.size(), 1u);
}

// Two clients share one cache entry. A's pass fills it at counter 6, and B comes 1000 µs later at
// counter 7 and is given those same texts. B's record stays at 6, so the same counter 7 later
// produces one more message and then none.
TEST(DataForClient, RecentTextsAreReusedAndTheMachineIsSentAgainLater) {
  auto m = NewMachine(1);
  ManualUs clock;
  StreamCache cache(clock.fn());
  auto stats = [&] { return m->Stats(); };
  SentMachine a, b;
  ASSERT_TRUE(dataForClientLocked(a, 0, *m, 5, cache, stats, "{}"));
  ASSERT_TRUE(dataForClientLocked(b, 0, *m, 5, cache, stats, "{}"));
  clock.t += StreamCache::kReuseUs;
  m->Set.Name = "一";
  ASSERT_TRUE(dataForClientLocked(a, 0, *m, 6, cache, stats, "{}"));  // made now
  m->Set.Name = "二";  // a change 1 ms later
  clock.t += 1000;
  auto forB = dataForClientLocked(b, 0, *m, 7, cache, stats, "{}");
  ASSERT_TRUE(forB.has_value());
  EXPECT_EQ(forB->texts.ver, 6) << "texts of the change before";
  EXPECT_EQ(b.ver, 6);
  // B's next pass, after the reuse window: the machine goes out again with the newer texts.
  clock.t += StreamCache::kReuseUs;
  auto next = dataForClientLocked(b, 0, *m, 7, cache, stats, "{}");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->texts.ver, 7);
  EXPECT_NE(next->texts.settings->find("二"), std::string::npos);
  EXPECT_FALSE(dataForClientLocked(b, 0, *m, 7, cache, stats, "{}"));
}

// The cache holds texts of counter 5 that are only 1000 µs old, which a client already served
// would be given. The fresh record has sent nothing, so dataForClientLocked asks for exact texts
// and gets counter 6.
TEST(DataForClient, AClientsFirstMessageHasTheCurrentTexts) {
  auto m = NewMachine(1);
  ManualUs clock;
  StreamCache cache(clock.fn());
  auto stats = [&] { return m->Stats(); };
  SentMachine a, fresh;
  ASSERT_TRUE(dataForClientLocked(a, 0, *m, 5, cache, stats, "{}"));
  m->Set.Name = "新";
  clock.t += 1000;  // within the window
  auto first = dataForClientLocked(fresh, 0, *m, 6, cache, stats, "{}");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->texts.ver, 6);
  EXPECT_NE(first->texts.settings->find("新"), std::string::npos);
}

TEST(StreamCache, ConnectionTextFollowsItsFields) {
  StreamCache cache;
  const std::string& c1 = cache.connTextLocked(0, "未接続", "", "", 0, false);
  // Checked before the next call for index 0, which rewrites the string that c1 refers to.
  EXPECT_EQ(c1, connJson("未接続", "", "", 0, false));
  EXPECT_EQ(cache.connTextLocked(0, "受信中", "", "AB", 3, true), connJson("受信中", "", "AB", 3, true));
  // Index 1 has an entry of its own, so this call leaves the text of index 0 alone.
  EXPECT_EQ(cache.connTextLocked(1, "デモ", "", "", 0, false), connJson("デモ", "", "", 0, false));
  EXPECT_EQ(cache.connTextLocked(0, "エラー", "x<y", "AB", 3, true),
            connJson("エラー", "x<y", "AB", 3, true));

}

// The build counter shows when the object is really read: once for two calls within the window,
// and again after it.
TEST(StreamCache, InfoTextIsReadOncePerWindowAndFollowsTheObject) {
  ManualUs clock;
  StreamCache cache(clock.fn());
  nlohmann::json info = {{"machineCount", 1}, {"dataDir", "a&b"}};
  int built = 0;
  auto build = [&] {
    built++;
    return info;
  };
  EXPECT_EQ(cache.infoTextLocked(build), jsonio::encode(info));
  info["machineCount"] = 2;
  clock.t += 1000;
  // The expected text is a literal because info has already changed by now. The plain JSON type
  // sorts its keys, so dataDir comes first.
  EXPECT_EQ(cache.infoTextLocked(build), R"({"dataDir":"a\u0026b","machineCount":1})")
      << "within the window";
  EXPECT_EQ(built, 1);
  clock.t += StreamCache::kReuseUs;
  EXPECT_EQ(cache.infoTextLocked(build), jsonio::encode(info));
  EXPECT_EQ(built, 2);
  info["machineCount"] = 3;
  clock.t += 1000;
  // Only 1000 µs have passed since the last build, so the new count can appear only because exact
  // skips the window.
  EXPECT_EQ(cache.infoTextLocked(build, true), jsonio::encode(info)) << "a first pass reads it";
}

TEST(StreamCache, NewTextsForAChangeOutsideTheWindowOrANewKey) {
  auto m = NewMachine(1);
  ManualUs clock;
  StreamCache cache(clock.fn());
  Stats st = m->Stats();
  auto t1 = cache.textsLocked(0, *m, 5, st);
  EXPECT_EQ(*t1.stats, jsonio::encode(OJson(st)));
  // Compares the shared pointers, not the characters, so a second encoding with equal text would
  // fail.
  EXPECT_EQ(cache.textsLocked(0, *m, 5, st).stats, t1.stats) << "the same change: the same text";
  // Age alone must not cause new encoding: after a hundred windows the counter is still 5 and the
  // texts still hold.
  clock.t += 100 * StreamCache::kReuseUs;
  EXPECT_EQ(cache.textsLocked(0, *m, 5, st).stats, t1.stats) << "unchanged, however old";

  // The rows build on each other, and the clock and the counter stand still, so new texts can only
  // come from a changed key or, in the last row, from an entry not filled before.
  struct Case {
    const char* what;
    size_t i;
    bool connected;
    const char* port;
    bool epochUp;
  } cases[] = {
      {"connection came up", 0, true, "", false},
      {"port configured", 0, true, "DEMO", false},
      {"reset", 0, true, "DEMO", true},
      {"another machine", 1, true, "DEMO", false},
  };
  auto last = t1.stats;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.epochUp) m->Epoch++;
    st.Connected = c.connected;
    st.Port = c.port;
    auto t = cache.textsLocked(c.i, *m, 5, st);  // within the window, same counter
    EXPECT_NE(t.stats, last);
    // Holding the previous text keeps its memory in use, so a newly made string cannot get the
    // same address and look unchanged.
    last = t.stats;
  }
}

}  // namespace
}  // namespace kvr
