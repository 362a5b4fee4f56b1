// The autosave with four long days: the real core started over four 20,000-game machine files
// (made here by the engine's test kit, bonuses included), the demo feeding all four at speed 1, and
// for a measured span the core's CPU time and the bytes it wrote (write calls, /proc/<pid>/io
// wchar: nothing else talks to it meanwhile).
//
//   build/bench/autosave_bench                 # 300 s
//   KVR_BENCH_SECONDS=60 build/bench/autosave_bench  # a shorter span
//   KVR_BENCH_GAMES=50000 build/bench/autosave_bench # longer days (20,000 games by default)
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/machine_save_file.h"
#include "engine/testkit.h"
#include "stream_core.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// A day of `games` games with a BIG every 300 and a REG every 450, as a machine file.
std::string longDay(int games) {
  kvr::testkit::Session s;
  for (int g = 1; g <= games; g++) {
    s.game(3, g % 7 == 0 ? 10 : 0);
    if (g % 300 == 0 || g % 450 == 0) {
      const bool big = g % 300 == 0;
      if (big) s.big(true); else s.reg(true);
      s.games(big ? 25 : 10, 3, 15);
      if (big) s.big(false); else s.reg(false);
      s.wait(3000).tick();
    }
  }
  s.m().St.Running = true;
  return kvr::encodeMachineFile(s.m());
}

long long wcharOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long v = 0;
  while (f >> key >> v) {
    if (key == "wchar:") return v;
  }
  return -1;
}

}  // namespace

int main() {
  const int seconds = std::getenv("KVR_BENCH_SECONDS") ? std::atoi(std::getenv("KVR_BENCH_SECONDS")) : 300;
  const int games = std::getenv("KVR_BENCH_GAMES") ? std::atoi(std::getenv("KVR_BENCH_GAMES")) : 20000;
  const std::string day = longDay(games);
  kvrbench::Core core;
  Json cfg = {{"machineCount", 4}, {"conns", Json::array()}};
  for (int m = 1; m <= 4; m++) {
    cfg["conns"].push_back({{"port", ""}, {"auto", true}, {"demo", true}, {"demoSpeed", 1}});
    core.writeFile("autosave/machine" + std::to_string(m) + ".json", day);
  }
  core.writeFile("config.json", cfg.dump());
  if (!core.start()) {
    std::fprintf(stderr, "core did not start\n");
    return 1;
  }
  std::this_thread::sleep_for(10s);  // the simulators run, the first saves are behind
  const double cpu0 = core.cpuSeconds();
  const long long w0 = wcharOf(core.pid());
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = core.cpuSeconds() - cpu0;
  const long long written = wcharOf(core.pid()) - w0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  auto st = Json::parse(core.get("/api/state?m=1").body, nullptr, false);
  std::printf("machine file %zu bytes; machine 1 at %lld games\n", day.size(),
              st.is_object() ? st["stats"]["games"].get<long long>() : -1LL);
  std::printf("%.0f s: core CPU %.2f %% of a core; written %.2f MB/h per machine\n", wall,
              100.0 * cpu / wall, static_cast<double>(written) / wall * 3600.0 / 4.0 / 1e6);
  return 0;
}
