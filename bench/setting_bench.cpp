// The setting estimate: what it adds to a statistics snapshot, and how good it is.
//
//   BM_StatsSettingTable/0 and /1: the snapshot of a 20,000-game day without and with the example
//   table (the table's model is cached, so a snapshot costs a few dozen multiply-adds and exps).
//
// After the timings the program prints the accuracy table: 1,000 simulated days of 2,000, 4,000
// and 8,000 games at each setting of the example table, drawn as the demo draws them (fixed seed),
// with how often the most likely setting is the true one and the mean posterior on the truth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "engine/machine.h"
#include "engine/setting_example.h"
#include "link/demo_odds.h"

namespace kvr {
namespace {

// Counts of one demo day of `games` normal games at the odds.
SettingCounts demoDay(const DemoOdds& o, int64_t games, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  SettingCounts c;
  while (c.games < games) {
    switch (drawRound(o, u(rng))) {
      case DemoRound::big:
        c.big++;
        break;
      case DemoRound::reg:
        c.reg++;
        break;
      case DemoRound::normal:
        c.games++;
        c.payouts[static_cast<size_t>(std::min(drawSmallWin(o, u(rng)), 16))]++;
        break;
    }
  }
  return c;
}

void BM_StatsSettingTable(benchmark::State& st) {
  auto m = NewMachine(1);
  std::mt19937_64 rng(7);
  SettingCounts c = demoDay(demoOddsAt(exampleSettingTable(), 4), 20000, rng);
  m->St.Games = c.games;
  m->St.BigCount = c.big;
  m->St.RegCount = c.reg;
  m->St.Payouts = c.payouts;
  for (int64_t i = 0; i < c.big + c.reg; i++) {
    m->St.History.push_back(Bonus{});
    m->St.History.back().Type = i % 3 == 0 ? "REG" : "BIG";
  }
  if (st.range(0) == 1) m->Set.Table = exampleSettingTable();
  for (auto _ : st) benchmark::DoNotOptimize(m->Stats());
}
BENCHMARK(BM_StatsSettingTable)->Arg(0)->Arg(1);

void printAccuracy() {
  const SettingTable& t = exampleSettingTable();
  const int days = 1000;
  std::mt19937_64 rng(20261231);
  std::printf("\n| Games | Setting | Most likely is the truth | Mean posterior on the truth |\n");
  std::printf("|---|---|---|---|\n");
  for (int64_t games : {2000, 4000, 8000}) {
    for (size_t s = 0; s < t.Names.size(); s++) {
      const DemoOdds o = demoOddsAt(t, static_cast<int>(s + 1));
      int hits = 0;
      double post = 0;
      for (int d = 0; d < days; d++) {
        const SettingEst e = estimateSetting(t, demoDay(o, games, rng));
        if (e.Best == static_cast<int64_t>(s)) hits++;
        post += e.Post[s];
      }
      std::printf("| %lld | %s | %.1f %% | %.3f |\n", static_cast<long long>(games), t.Names[s].c_str(),
                  100.0 * hits / days, post / days);
    }
  }
}

}  // namespace
}  // namespace kvr

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kvr::printAccuracy();
  return 0;
}
