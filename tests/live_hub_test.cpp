// The event streams as one hub, against the real core: clients in step are sent the very same
// frames, and a client that stops reading leaves the shared path and catches up with messages
// that extend exactly what it holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "live_sse.h"
#include "support/core.h"

namespace {

using namespace std::chrono_literals;
using kvrtest::Core;
using kvrtest::SseClient;
using kvrtest::SseMsg;
using Json = nlohmann::json;

// A configuration with the given machines fed by the demo, all four counting.
void demoCore(Core& core, std::vector<int> demo, double speed) {
  Json cfg = {{"machineCount", 4}, {"conns", Json::array()}};
  for (int m = 1; m <= 4; m++) {
    bool on = std::find(demo.begin(), demo.end(), m) != demo.end();
    cfg["conns"].push_back({{"port", ""}, {"auto", true}, {"demo", on}, {"demoSpeed", speed}});
    core.writeFile("autosave/machine" + std::to_string(m) + ".json", R"({"state":{"running":true}})");
  }
  core.writeConfig(cfg.dump());
}

void setDemo(const Core& core, int m, bool on, double speed) {
  Json body = {{"m", m}, {"conn", {{"demo", on}, {"demoSpeed", speed}}}, {"reconnect", true}};
  ASSERT_EQ(core.post("/api/config", body.dump()).status, 200);
}

// Reads a stream on its own thread, keeping every message, until stopped.
class Reader {
 public:
  explicit Reader(std::unique_ptr<SseClient> c) : c_(std::move(c)) {
    t_ = std::thread([this] {
      while (!stop_) {
        auto m = c_->next(200);
        if (!m) continue;
        std::lock_guard lk(mu_);
        msgs_.push_back(*m);
      }
    });
  }
  ~Reader() { stop(); }
  // Asks the thread to end (it does within 200 ms); stop() then waits for it.
  void signal() { stop_ = true; }
  std::vector<SseMsg> stop() {
    stop_ = true;
    if (t_.joinable()) t_.join();
    std::lock_guard lk(mu_);
    return msgs_;
  }

 private:
  std::unique_ptr<SseClient> c_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<SseMsg> msgs_;
  std::thread t_;
};

// Opens a stream and reads its burst (the info object and four data messages).
std::unique_ptr<SseClient> connect(const Core& core, std::vector<SseMsg>& burst, int rcvbuf = 0) {
  auto c = std::make_unique<SseClient>();
  if (rcvbuf > 0) c->setReceiveBuffer(rcvbuf);
  EXPECT_TRUE(c->open(core.port()));
  EXPECT_EQ(c->status(), 200);
  while (burst.size() < 5) {
    auto m = c->next(10000);
    if (!m) break;
    burst.push_back(*m);
  }
  EXPECT_EQ(burst.size(), 5u);
  return c;
}

// One machine as a page's live store holds it, merging data messages by the page's rule; every
// partial message must start exactly where what the store holds ends.
struct Page {
  int64_t epoch = -1;
  Json history = Json::array(), points = Json::array(), stats, settings;
  int partials = 0;
  void apply(const Json& j) {
    if (j["full"] == true || j["epoch"] != epoch) {
      history = j["history"];
      points = j["points"];
    } else {
      EXPECT_EQ(j["histFrom"], history.size());
      EXPECT_EQ(j["ptFrom"], points.empty() ? 0 : points.size() - 1);
      size_t hf = j["histFrom"], pf = j["ptFrom"];
      if (!j["history"].empty()) {
        history.erase(history.begin() + static_cast<std::ptrdiff_t>(std::min(hf, history.size())),
                      history.end());
        for (const auto& h : j["history"]) history.push_back(h);
      }
      if (!j["points"].empty()) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(std::min(pf, points.size())),
                     points.end());
        for (const auto& p : j["points"]) points.push_back(p);
      }
      partials++;
    }
    epoch = j["epoch"];
    stats = j["stats"];
    settings = j["settings"];
  }
};

struct Store {
  Page m[4];
  void apply(const std::vector<SseMsg>& msgs) {
    for (const auto& msg : msgs) {
      if (msg.event != "data") continue;
      Json j = Json::parse(msg.data);
      SCOPED_TRACE(msg.data.substr(0, 200));
      m[j["m"].get<int>() - 1].apply(j);
    }
  }
};

TEST(LiveHub, FiftyClientsInStepReceiveByteIdenticalFrames) {
  Core core;
  demoCore(core, {}, 20);
  ASSERT_TRUE(core.start());
  // An idle core: every client's burst leaves it where the others are, so all are in step.
  std::vector<std::unique_ptr<Reader>> readers;
  for (int k = 0; k < 50; k++) {
    std::vector<SseMsg> burst;
    auto c = connect(core, burst);
    readers.push_back(std::make_unique<Reader>(std::move(c)));
  }
  setDemo(core, 1, true, 20);
  std::this_thread::sleep_for(2500ms);
  setDemo(core, 1, false, 20);
  std::this_thread::sleep_for(2000ms);  // open games closed by the tick, then quiet

  std::vector<std::vector<SseMsg>> got;
  for (auto& r : readers) r->signal();
  for (auto& r : readers) got.push_back(r->stop());
  const auto& first = got[0];
  int data = 0;
  for (const auto& m : first) data += m.event == "data";
  EXPECT_GE(data, 10) << "the demo counted on machine 1";
  for (size_t k = 1; k < got.size(); k++) {
    SCOPED_TRACE(k);
    ASSERT_EQ(got[k].size(), first.size());
    for (size_t i = 0; i < first.size(); i++) {
      ASSERT_EQ(got[k][i].event, first[i].event) << i;
      ASSERT_EQ(got[k][i].data, first[i].data) << i;
    }
  }
}

TEST(LiveHub, AClientThatStopsReadingCatchesUpWithMessagesThatExtendWhatItHolds) {
  Core core;
  demoCore(core, {1, 2, 3, 4}, 100);
  ASSERT_TRUE(core.start());
  Store storeA, storeB;
  std::vector<SseMsg> burstA, burstB;
  auto a = std::make_unique<Reader>(connect(core, burstA));
  // B reads through a small receive buffer: when it stops reading, the core's write to it stalls.
  auto b = connect(core, burstB, 4096);
  storeA.apply(burstA);
  storeB.apply(burstB);
  std::vector<SseMsg> before = b->readFor(1000);  // in step by now
  storeB.apply(before);
  std::this_thread::sleep_for(3s);  // B reads nothing
  auto readerB = std::make_unique<Reader>(std::move(b));
  std::this_thread::sleep_for(2s);
  for (int m = 1; m <= 4; m++) setDemo(core, m, false, 100);
  std::this_thread::sleep_for(2500ms);
  std::vector<SseMsg> gotA = a->stop(), gotB = readerB->stop();

  storeA.apply(gotA);
  storeB.apply(gotB);
  std::set<std::string> framesA;
  for (const auto& m : gotA) framesA.insert(m.data);
  int own = 0;
  for (const auto& m : gotB) own += m.event == "data" && !framesA.count(m.data);
  EXPECT_GE(own, 1) << "after the pause B was sent messages of its own";
  for (int m = 0; m < 4; m++) {
    SCOPED_TRACE(m + 1);
    EXPECT_GT(storeA.m[m].partials, 10);
    EXPECT_EQ(storeB.m[m].epoch, storeA.m[m].epoch);
    EXPECT_EQ(storeB.m[m].points, storeA.m[m].points);
    EXPECT_EQ(storeB.m[m].history, storeA.m[m].history);
    EXPECT_EQ(storeB.m[m].stats, storeA.m[m].stats);
    EXPECT_EQ(storeB.m[m].settings, storeA.m[m].settings);
  }
}

// The hub writes its chunks to the socket itself: a browser's request, which accepts compressed
// answers, still gets the stream as plain chunks.
TEST(LiveHub, AStreamForAClientThatAcceptsCompressionIsPlain) {
  Core core;
  ASSERT_TRUE(core.start());
  SseClient c;
  c.addRequestHeader("Accept-Encoding: gzip, deflate, br");
  ASSERT_TRUE(c.open(core.port()));
  EXPECT_EQ(c.header("Content-Encoding"), "");
  std::vector<SseMsg> burst;
  while (burst.size() < 5) {
    auto m = c.next(10000);
    ASSERT_TRUE(m.has_value());
    burst.push_back(*m);
  }
  EXPECT_EQ(burst[0].event, "info");
  ASSERT_EQ(core.post("/api/settings?m=2", R"({"name":"二号機"})").status, 200);
  auto m = c.next(10000);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->event, "data");
  Json j = Json::parse(m->data);
  EXPECT_EQ(j["m"], 2);
  EXPECT_EQ(j["settings"]["name"], "二号機");
}

}  // namespace
