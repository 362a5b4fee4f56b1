// The event streams against a peer (a plain program, not a Google Benchmark). Three sides, run in
// turn, `runs` times:
//   core      build/bin/kvr-core, four demo machines at speed 100, 50 event-stream clients;
//   baseline  the same core with no client: what counting and simulating cost by themselves;
//   peer      bench/sse_peer.mjs under node: one write per client per 80 ms carrying one data
//             message per machine of the core's mean data message size (of the core run before).
// Each side is measured for `seconds` after its clients have their first messages: user and
// system CPU time of the server process from /proc, and the data messages its clients read.
// Prints each run and the medians: CPU per delivered data message of each side, the core's stream
// share ((core - baseline) per message) and the ratio of that share to the peer's.
// usage: stream_hub_bench [seconds=15] [runs=3]     (node from $KVR_NODE or /usr/bin/node)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/live_sse.h"
#include "stream_core.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr int kClients = 50;

struct Cpu {
  double user = 0, sys = 0;  // seconds
};

Cpu cpuOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto p = s.rfind(')');
  if (p == std::string::npos) return {};
  std::istringstream in(s.substr(p + 2));
  std::string field;
  unsigned long long ut = 0, st = 0;
  for (int i = 3; i <= 15; i++) {
    in >> field;
    if (i == 14) ut = std::stoull(field);
    if (i == 15) st = std::stoull(field);
  }
  double tck = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return {static_cast<double>(ut) / tck, static_cast<double>(st) / tck};
}

struct Measured {
  double wall = 0;     // seconds measured
  Cpu cpu;             // server CPU meanwhile
  long messages = 0;   // data messages read by all clients meanwhile
  double bytes = 0;    // their JSON bytes
  long fewest = 0;     // data messages of the client that read the fewest
};

// Opens 50 streams to port, waits until each has read `first` messages, then measures the
// server process pid for `seconds`.
Measured withClients(int port, pid_t pid, int first, int seconds) {
  std::atomic<bool> measuring{false}, stop{false};
  std::atomic<int> ready{0};
  std::vector<long> counts(kClients, 0);
  std::vector<double> bytes(kClients, 0);
  std::vector<std::thread> readers;
  for (int k = 0; k < kClients; k++) {
    readers.emplace_back([&, k] {
      kvrtest::SseClient c;
      bool ok = c.open(port);
      for (int n = 0; ok && n < first; n++) ok = c.next(10000).has_value();
      ready++;
      while (ok && !stop) {
        auto m = c.next(500);
        if (!m || m->event != "data" || !measuring) continue;
        counts[static_cast<size_t>(k)]++;
        bytes[static_cast<size_t>(k)] += static_cast<double>(m->data.size());
      }
    });
  }
  while (ready < kClients) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(1s);
  Measured r;
  Cpu c0 = cpuOf(pid);
  auto t0 = Clock::now();
  measuring = true;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  measuring = false;
  Cpu c1 = cpuOf(pid);
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  stop = true;
  for (auto& t : readers) t.join();
  r.cpu = {c1.user - c0.user, c1.sys - c0.sys};
  r.fewest = counts[0];
  for (int k = 0; k < kClients; k++) {
    r.messages += counts[static_cast<size_t>(k)];
    r.bytes += bytes[static_cast<size_t>(k)];
    r.fewest = std::min(r.fewest, counts[static_cast<size_t>(k)]);
  }
  return r;
}

bool startDemoCore(kvrbench::Core& core) {
  Json cfg = {{"machineCount", 4}, {"conns", Json::array()}};
  for (int m = 1; m <= 4; m++) {
    cfg["conns"].push_back({{"port", ""}, {"auto", true}, {"demo", true}, {"demoSpeed", 100}});
    core.writeFile("autosave/machine" + std::to_string(m) + ".json", R"({"state":{"running":true}})");
  }
  core.writeFile("config.json", cfg.dump());
  if (!core.start()) return false;
  std::this_thread::sleep_for(2s);  // the simulators are running
  return true;
}

Measured runCore(int seconds) {
  kvrbench::Core core;
  if (!startDemoCore(core)) {
    std::fprintf(stderr, "core did not start\n");
    std::exit(1);
  }
  return withClients(core.port(), core.pid(), 5, seconds);  // the burst: info and four data
}

Measured runBaseline(int seconds) {
  kvrbench::Core core;
  if (!startDemoCore(core)) {
    std::fprintf(stderr, "core did not start\n");
    std::exit(1);
  }
  std::this_thread::sleep_for(2s);  // as long as the clients of the core run take to settle
  Measured r;
  Cpu c0 = cpuOf(core.pid());
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  Cpu c1 = cpuOf(core.pid());
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = {c1.user - c0.user, c1.sys - c0.sys};
  return r;
}

Measured runPeer(int seconds, int size) {
  const char* node = std::getenv("KVR_NODE");
  std::string nodePath = node && *node ? node : "/usr/bin/node";
  int port = kvrbench::freePort();
  char tmpl[] = "/tmp/kvr-peer-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  pid_t pid = kvrbench::spawnProgram({nodePath, std::string(KVR_SOURCE_DIR) + "/bench/sse_peer.mjs",
                                      std::to_string(port), std::to_string(size)},
                                     dir + "/peer.log");
  bool up = false;
  for (int k = 0; k < 200 && !up && pid > 0; k++) {
    httplib::Client c("127.0.0.1", port);
    if (auto r = c.Get("/"); r && r->status == 404) up = true;
    else std::this_thread::sleep_for(50ms);
  }
  if (!up) {
    std::fprintf(stderr, "peer did not start (%s)\n", nodePath.c_str());
    std::exit(1);
  }
  Measured r = withClients(port, pid, 1, seconds);  // the first pass
  ::kill(pid, SIGKILL);
  int st;
  ::waitpid(pid, &st, 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double us(double seconds, long messages) {
  return messages > 0 ? seconds * 1e6 / static_cast<double>(messages) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 15;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<double> coreU, coreS, baseU, baseS, shareU, shareS, share, peerU, peerS, peer, ratio,
      rate, size;
  std::printf("%d clients, four demo machines at speed 100, %d s per side, %d runs\n", kClients,
              seconds, runs);
  for (int r = 1; r <= runs; r++) {
    Measured c = runCore(seconds);
    Measured b = runBaseline(seconds);
    int meanSize = c.messages > 0 ? static_cast<int>(c.bytes / static_cast<double>(c.messages)) : 2400;
    Measured p = runPeer(seconds, meanSize);
    // The baseline's CPU rate over the core run's wall time, charged to its messages.
    double bu = b.cpu.user / b.wall * c.wall, bs = b.cpu.sys / b.wall * c.wall;
    coreU.push_back(us(c.cpu.user, c.messages));
    coreS.push_back(us(c.cpu.sys, c.messages));
    baseU.push_back(us(bu, c.messages));
    baseS.push_back(us(bs, c.messages));
    shareU.push_back(us(c.cpu.user - bu, c.messages));
    shareS.push_back(us(c.cpu.sys - bs, c.messages));
    share.push_back(shareU.back() + shareS.back());
    peerU.push_back(us(p.cpu.user, p.messages));
    peerS.push_back(us(p.cpu.sys, p.messages));
    peer.push_back(peerU.back() + peerS.back());
    ratio.push_back(peer.back() > 0 ? share.back() / peer.back() : 0);
    rate.push_back(static_cast<double>(c.messages) / kClients / c.wall);
    size.push_back(meanSize);
    std::printf("run %d: core %ld messages (%.1f per client per s, fewest %ld), %.0f B mean, CPU "
                "%.2f+%.2f s; baseline %.2f+%.2f s in %.1f s; peer %ld messages (%.1f per client "
                "per s), CPU %.2f+%.2f s\n",
                r, c.messages, rate.back(), c.fewest, size.back(), c.cpu.user, c.cpu.sys,
                b.cpu.user, b.cpu.sys, b.wall, p.messages,
                static_cast<double>(p.messages) / kClients / p.wall, p.cpu.user, p.cpu.sys);
    std::printf("       per message: core %.1f+%.1f us, baseline %.1f+%.1f us, share %.1f+%.1f = "
                "%.1f us, peer %.1f+%.1f = %.1f us, ratio %.2f\n",
                coreU.back(), coreS.back(), baseU.back(), baseS.back(), shareU.back(),
                shareS.back(), share.back(), peerU.back(), peerS.back(), peer.back(),
                ratio.back());
    std::fflush(stdout);
  }
  std::printf("\nmedians of %d runs (CPU per delivered data message, user + system):\n", runs);
  std::printf("| side | user | system | total |\n|---|---|---|---|\n");
  std::printf("| core, 50 clients | %.1f us | %.1f us | %.1f us |\n", median(coreU), median(coreS),
              median(coreU) + median(coreS));
  std::printf("| core, no client (baseline, per message of the run with clients) | %.1f us | %.1f "
              "us | %.1f us |\n",
              median(baseU), median(baseS), median(baseU) + median(baseS));
  std::printf("| core's stream share (with clients - baseline) | %.1f us | %.1f us | %.1f us |\n",
              median(shareU), median(shareS), median(share));
  std::printf("| peer (node, one write per client per 80 ms) | %.1f us | %.1f us | %.1f us |\n",
              median(peerU), median(peerS), median(peer));
  std::printf("ratio of the stream share to the peer: %.2f (median of the runs' ratios)\n",
              median(ratio));
  std::printf("messages per client per second (core): %.1f; mean data message %.0f bytes\n",
              median(rate), median(size));
  return 0;
}
