// The event stream of the real core under load (a plain program, not a Google Benchmark):
//   latency  counter lines written by the emulated board (rxq7-emu on a pseudo-terminal) to the
//            data message that carries them, read by one event-stream client: median, 99th
//            percentile and maximum over N lines;
//   fan-out  50 open streams while four demo machines count at speed 100 for S seconds: messages
//            each client received, /api/info answer times meanwhile, and the core's CPU time per
//            delivered message.
// usage: stream_live_bench [latency N] [fanout S]   (default: latency 1000 fanout 20)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/link_emu.h"
#include "../tests/live_sse.h"
#include "stream_core.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t k = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(k, v.size() - 1)];
}

int latency(int lines) {
  kvrbench::Core core;
  std::string link = core.dir() + "/rxq7";
  linktest::Emu emu;
  if (!emu.start(link, {"--idle"})) {
    std::fprintf(stderr, "emulator did not start\n");
    return 1;
  }
  Json cfg = {{"machineCount", 1},
              {"conns", {{{"port", link}, {"auto", true}, {"demo", false}, {"demoSpeed", 1}}}}};
  core.writeFile("config.json", cfg.dump());
  core.writeFile("autosave/machine1.json", R"({"state":{"running":true}})");
  if (!core.start()) {
    std::fprintf(stderr, "core did not start\n");
    return 1;
  }
  kvrtest::SseClient c;
  if (!c.open(core.port())) return 1;
  // Waits for the data message of machine 1 whose device IN counter is in.
  auto waitFor = [&](int64_t in) {
    auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
      auto m = c.next(10000);
      if (!m) return false;
      if (m->event != "data") continue;
      Json j = Json::parse(m->data);
      if (j["m"] == 1 && j["stats"]["rawIn"] == in) return true;
    }
    return false;
  };
  // The baseline line, until the link is up and reading.
  int64_t in = 1000, out = 0;
  bool up = false;
  for (int k = 0; k < 100 && !up; k++) {
    emu.control("send $CNT,0," + std::to_string(in) + ",0,0,0,0,0");
    up = waitFor(in);
  }
  if (!up) {
    std::fprintf(stderr, "no data from the emulated board\n");
    return 1;
  }
  std::mt19937 rng(7);
  std::vector<double> lat;
  int lost = 0;
  for (int k = 1; k <= lines; k++) {
    // A game: three medals in, now and then a payout.
    in += 1;
    if (k % 3 == 0 && rng() % 4 == 0) out += 8;
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
    auto t0 = Clock::now();
    emu.control("send $CNT," + std::to_string(k) + "," + std::to_string(in) + "," +
                std::to_string(out) + ",0,0,0,0");
    if (waitFor(in)) lat.push_back(ms(Clock::now() - t0));
    else lost++;
  }
  std::printf("latency: %zu lines, median %.1f ms, p99 %.1f ms, max %.1f ms, lost %d\n",
              lat.size(), pct(lat, 50), pct(lat, 99), pct(lat, 100), lost);
  return 0;
}

int fanout(int seconds) {
  kvrbench::Core core;
  Json cfg = {{"machineCount", 4}, {"conns", Json::array()}};
  for (int m = 1; m <= 4; m++) {
    cfg["conns"].push_back({{"port", ""}, {"auto", true}, {"demo", true}, {"demoSpeed", 100}});
    core.writeFile("autosave/machine" + std::to_string(m) + ".json", R"({"state":{"running":true}})");
  }
  core.writeFile("config.json", cfg.dump());
  if (!core.start()) return 1;
  std::this_thread::sleep_for(1s);
  // What the four simulated machines cost without any stream open.
  double base0 = core.cpuSeconds(), baseSys0 = core.cpuSeconds(true);
  auto b0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(std::max(2, seconds / 2)));
  double baseWall = ms(Clock::now() - b0) / 1000.0;
  double baseRate = (core.cpuSeconds() - base0) / baseWall;
  double baseSysRate = (core.cpuSeconds(true) - baseSys0) / baseWall;

  constexpr int kClients = 50;
  std::atomic<bool> stop{false};
  std::vector<long> counts(kClients, 0), idleGaps(kClients, 0);
  std::vector<std::thread> readers;
  std::atomic<int> ready{0};
  for (int k = 0; k < kClients; k++) {
    readers.emplace_back([&, k] {
      kvrtest::SseClient c;
      if (!c.open(core.port())) return;
      for (int n = 0; n < 5; n++) c.next(10000);  // the burst
      ready++;
      while (!stop) {
        auto m = c.next(2000);
        if (!m) {
          idleGaps[static_cast<size_t>(k)]++;  // two seconds without a message
          continue;
        }
        counts[static_cast<size_t>(k)]++;
      }
    });
  }
  while (ready < kClients) std::this_thread::sleep_for(10ms);
  double cpu0 = core.cpuSeconds(), sys0 = core.cpuSeconds(true);
  auto t0 = Clock::now();
  std::vector<double> infoMs;
  int infoFailed = 0;
  while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
    auto a = Clock::now();
    auto r = core.get("/api/info");
    if (r.status == 200) infoMs.push_back(ms(Clock::now() - a));
    else infoFailed++;
    std::this_thread::sleep_for(100ms);
  }
  double cpu = core.cpuSeconds() - cpu0, sys = core.cpuSeconds(true) - sys0;
  double wall = ms(Clock::now() - t0) / 1000.0;
  stop = true;
  for (auto& t : readers) t.join();
  long total = 0, least = counts.empty() ? 0 : counts[0], gaps = 0;
  for (int k = 0; k < kClients; k++) {
    total += counts[static_cast<size_t>(k)];
    least = std::min(least, counts[static_cast<size_t>(k)]);
    gaps += idleGaps[static_cast<size_t>(k)];
  }
  std::printf("fan-out: %d clients, 4 demo machines at speed 100, %.1f s\n", kClients, wall);
  std::printf("  messages: %ld delivered, %.1f per client per second, fewest %ld for one client, "
              "%ld silent 2-s gaps\n",
              total, static_cast<double>(total) / kClients / wall, least, gaps);
  std::printf("  /api/info meanwhile: %zu answered (median %.1f ms, max %.1f ms), %d failed\n",
              infoMs.size(), pct(infoMs, 50), pct(infoMs, 100), infoFailed);
  double streams = cpu - baseRate * wall, streamsSys = sys - baseSysRate * wall;
  std::printf("  core CPU: %.2f s in %.1f s (%.1f %%); without streams %.1f %%; the streams' share "
              "%.2f s = %.1f us per delivered message\n",
              cpu, wall, 100.0 * cpu / wall, 100.0 * baseRate,
              streams, total ? streams * 1e6 / static_cast<double>(total) : 0.0);
  std::printf("  of which in the kernel (socket writes, wake-ups): %.1f us per message\n",
              total ? streamsSys * 1e6 / static_cast<double>(total) : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 1000, seconds = 20;
  bool doLatency = argc < 2, doFanout = argc < 2;
  for (int k = 1; k + 1 < argc; k += 2) {
    std::string what = argv[k];
    if (what == "latency") {
      doLatency = true;
      lines = std::atoi(argv[k + 1]);
    } else if (what == "fanout") {
      doFanout = true;
      seconds = std::atoi(argv[k + 1]);
    }
  }
  int rc = 0;
  if (doFanout) rc |= fanout(seconds);
  if (doLatency) rc |= latency(lines);
  return rc;
}
