/*
 * Covers the streaming of machine state to a client, from the decision what to send to the
 * finished text. The first tests feed planData, the JSON helpers and StreamClient with hand-made
 * values. The later ones use a real Machine: planAndMarkLocked plans a message and records it as
 * sent, dataCopyLocked copies what the plan asks for, and StreamCache supplies encoded settings
 * and stats. Order matters there, because each plan depends on what the previous call recorded.
 */
#include "stream.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/machine.h"
#include "jsonio.h"

namespace kvr {
namespace {

using OJson = nlohmann::ordered_json;

// Each row starts from the same record of a past send, except the first, which has none. Equal
// epoch and version mean no message; a higher epoch or a shorter list means a full one. In the
// partial rows ptFrom is 49, not 50, because the last point is repeated.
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
    SCOPED_TRACE(c.what);
    DataPlan p = planData(c.sent, c.epoch, c.ver, c.hist, c.pts);
    EXPECT_EQ(p.send, c.send);
    EXPECT_EQ(p.full, c.full);
    EXPECT_EQ(p.histFrom, c.histFrom);
    EXPECT_EQ(p.ptFrom, c.ptFrom);
  }
}

// With zero points recorded as sent there is no last point to repeat, so the tail starts at 0 and
// the message is still partial.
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
void to_json(OJson& j, const Pt& p) { j = OJson{{"g", p.g}}; }

// An index equal to the length (3) or beyond it (9) gives an empty array instead of reading past
// the end.
TEST(TailJson, CutsFromIndex) {
  std::vector<Pt> v{{1}, {2}, {3}};
  EXPECT_EQ(jsonio::encode(tailJson(v, 0)), R"([{"g":1},{"g":2},{"g":3}])");
  EXPECT_EQ(jsonio::encode(tailJson(v, 2)), R"([{"g":3}])");
  EXPECT_EQ(jsonio::encode(tailJson(v, 3)), "[]");
  EXPECT_EQ(jsonio::encode(tailJson(v, 9)), "[]");
}

// The carry list and both carry flags are filled in even for a partial copy, and the offsets are
// nonzero even for a full one. The tests can therefore tell that dataMsgText itself drops or
// zeroes them.
DataCopy copyWith(bool full) {
  DataCopy c;
  c.m = 2;
  c.epoch = 7;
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

// The comparison is on raw text, so it fixes the key order as well. The escape in the settings
// name must come through as written, which shows that the prepared text is inserted without being
// encoded again.
TEST(DataMsg, FullMessageKeysInOrder) {
  DataCopy c = copyWith(true);
  std::string hist = jsonio::encode(OJson::array({OJson(c.history[0])}));
  EXPECT_EQ(dataMsgText(c),
            R"({"m":2,"epoch":7,"settings":{"name":"a\u003cb"},"stats":{"id":2},)"
            R"("history":)" + hist + R"(,"points":[{"g":5,"d":-3,"k":0,"p":2}],)"
            R"("conn":{"status":"受信中","err":"","sn":"ABC","serial":12,"ble":true},)"
            R"("full":true,"carry":[{"type":"BIG","g":40}],"carryCycle":true,"carryTenjo":true,)"
            R"("histFrom":0,"ptFrom":0})");
}

TEST(DataMsg, PartialMessageHasNoCarryAndItsOffsets) {
  auto j = nlohmann::json::parse(dataMsgText(copyWith(false)));
  EXPECT_FALSE(j.contains("carry"));
  EXPECT_EQ(j["full"], false);
  EXPECT_EQ(j["carryCycle"], false);
  EXPECT_EQ(j["carryTenjo"], false);
  EXPECT_EQ(j["histFrom"], 1);
  EXPECT_EQ(j["ptFrom"], 4);
}

TEST(DataMsg, FullMessageLeavesOutEmptyCarry) {
  DataCopy c = copyWith(true);
  c.carry.clear();
  EXPECT_FALSE(nlohmann::json::parse(dataMsgText(c)).contains("carry"));
}

// pointsJson and the general JSON encoder must give identical text. The rows include negative
// numbers and both int64 limits, where a hand-written number formatter is most likely to differ.
TEST(PointsJson, SameTextAsTheRecordsJsonForm) {
  std::vector<Point> v{{0, 0, 0, -1}, {12, -36, 1, 15}, {INT64_MIN, INT64_MAX, 3, 16}};
  EXPECT_EQ(pointsJson(v.data(), v.size()), jsonio::encode(tailJson(v, 0)));
  EXPECT_EQ(pointsJson(nullptr, 0), "[]");
}

TEST(SseFrame, NamesAndTerminates) {
  EXPECT_EQ(sseFrame("data", R"({"m":1})"), "event: data\ndata: {\"m\":1}\n\n");
  EXPECT_EQ(kSsePing, ": ping\n\n");
}

TEST(StreamClient, InfoSentOnlyWhenTextChanges) {
  StreamClient c;
  EXPECT_TRUE(c.infoChanged(R"({"a":1})"));
  EXPECT_FALSE(c.infoChanged(R"({"a":1})"));
  EXPECT_TRUE(c.infoChanged(R"({"a":2})"));
}

struct QEv {
  int64_t Seq;
};

// With lastSeq at 5, events 4 and 5 are skipped and 6 and 7 are delivered, which moves lastSeq to
// 7. A repeated call then yields nothing until event 8 is queued.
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
  // The lists are cleared first so that their sizes are exactly hist and pts; a machine can hold a
  // point of its own, as the reset at the end of the next test shows.
  auto m = NewMachine(2);
  m->St.History.clear();
  m->St.Points.clear();
  for (size_t i = 0; i < hist; i++) {
    Bonus b;
    b.No = static_cast<int64_t>(i + 1);
    b.Type = "BIG";
    m->St.History.push_back(b);
  }
  for (size_t i = 0; i < pts; i++) m->St.Points.push_back(Point{static_cast<int64_t>(i), 0, 0, 1});
  return m;
}

TEST(DataCopy, FirstMessageIsFullThenOnlyTheTail) {
  auto m = machineWith(2, 10);
  m->St.CycleCarry = {CarryEnt{"BIG", 120}};
  m->St.CarryNoCycle = true;
  SentMachine sent;

  // Planning also marks the state as sent, so this plan has to be used for the copy: the next call
  // with version 1 finds nothing to send.
  DataPlan p1 = planAndMarkLocked(sent, *m, 1);
  DataCopy full = dataCopyLocked(*m, p1, {}, "");
  EXPECT_TRUE(full.full);
  EXPECT_EQ(full.history.size(), 2u);
  EXPECT_EQ(full.points.size(), 10u);
  EXPECT_EQ(full.carry.size(), 1u);
  // The flag is the inverse of the machine's: CarryNoCycle is true, so carryCycle is false.
  EXPECT_FALSE(full.carryCycle);

  EXPECT_FALSE(planAndMarkLocked(sent, *m, 1).send);  // nothing changed

  // Points 0 to 9 have been sent. Adding 10 and 11 gives a tail from index 9, which is three
  // points, and the unchanged history contributes none.
  m->St.Points.push_back(Point{10, 3, 0, 2});
  m->St.Points.push_back(Point{11, 5, 0, 2});
  DataPlan p2 = planAndMarkLocked(sent, *m, 2);
  DataCopy part = dataCopyLocked(*m, p2, {}, "");
  EXPECT_FALSE(part.full);
  EXPECT_EQ(part.histFrom, 2u);
  EXPECT_TRUE(part.history.empty());
  EXPECT_EQ(part.ptFrom, 9u);
  ASSERT_EQ(part.points.size(), 3u);  // the last point sent, again, and the two new ones
  EXPECT_EQ(part.points[0].G, 9);
  EXPECT_TRUE(part.carry.empty());

  m->Reset();  // raises the epoch
  DataPlan p3 = planAndMarkLocked(sent, *m, 3);
  EXPECT_TRUE(p3.full);
  EXPECT_EQ(dataCopyLocked(*m, p3, {}, "").points.size(), 1u);
}

// The stats text must be renewed when the version, connection, port, epoch or machine index
// changes, and reused otherwise. Comparing the shared pointers rather than the strings shows
// whether a new text was made.
TEST(StreamCache, EncodesOncePerChange) {
  auto m = NewMachine(1);
  StreamCache cache;
  Stats st = m->Stats();
  auto t1 = cache.textsLocked(0, *m, 5, st);
  EXPECT_EQ(*t1.settings, jsonio::encode(OJson(m->Set)));
  EXPECT_EQ(*t1.stats, jsonio::encode(OJson(st)));
  EXPECT_EQ(cache.textsLocked(0, *m, 5, st).stats, t1.stats);  // the same text, not a new one

  m->Set.Name = "新台";
  auto t2 = cache.textsLocked(0, *m, 6, st);  // a change
  EXPECT_NE(t2.settings->find("新台"), std::string::npos);

  struct Case {
    const char* what;
    size_t i;
    int64_t ver;
    bool connected;
    const char* port;
    // The version stays at 6 throughout, so a new text can come only from the input that the row
    // changes. Rows build on one another: st and the raised epoch carry over to the next.
    bool epochUp;
  } cases[] = {
      {"connection came up", 0, 6, true, "", false},
      {"port configured", 0, 6, true, "DEMO", false},
      {"reset", 0, 6, true, "DEMO", true},
      {"another machine", 1, 6, true, "DEMO", false},
  };
  // Holding the previous pointer keeps its text alive, so a new text cannot land at the same
  // address and pass for the old one.
  auto last = t2.stats;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.epochUp) m->Epoch++;
    st.Connected = c.connected;
    st.Port = c.port;
    auto t = cache.textsLocked(c.i, *m, c.ver, st);
    EXPECT_NE(t.stats, last);
    last = t.stats;
  }
}

}  // namespace
}  // namespace kvr
