// Engine costs on a machine that already holds a long day: HandleLine on medal lines, and the
// statistics snapshot that runs on every change notification. The day is built by feeding real
// counter lines through HandleLine (testkit), with a bonus every 40 games on average (500 history
// entries at 20,000 games), in chains of three broken by long dry spells.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/machine.h"
#include "engine/testkit.h"

namespace {

using namespace kvr;

struct Day {
  testkit::Session s;
  Records rec;
};

// A fresh day of `games` normal games.
std::unique_ptr<Day> buildDay(int64_t games) {
  auto d = std::make_unique<Day>();
  testkit::Session& s = d->s;
  s.m().Rec = &d->rec;
  s.m().Set.MakerName = "Maker";
  s.m().Set.MachineName = "Model";
  const int gaps[] = {5, 15, 20, 120};  // average 40; the 120-game gap ends a chain (RenG 100)
  const uint32_t pays[] = {0, 0, 0, 2, 0, 0, 8, 0, 0, 15, 0, 1};
  int64_t played = 0;
  size_t g = 0, p = 0, bonus = 0;
  while (played < games) {
    int n = gaps[g++ % 4];
    for (int i = 0; i < n && played < games; i++, played++) s.game(3, pays[p++ % std::size(pays)]);
    const bool big = bonus++ % 3 != 2;
    if (big) {
      s.big(true);
    } else {
      s.reg(true).wait(50);
    }
    for (int i = 0; i < (big ? 8 : 3); i++) s.bet(3).wait(100).pay(15).wait(500);
    if (big) {
      s.big(false);
    } else {
      s.reg(false);
    }
    s.wait(3000).tick();
    s.m().UpdateRecord();
  }
  s.takeEvents();
  return d;
}

Day& day(int64_t games, const char* use) {
  static std::map<std::pair<int64_t, std::string>, std::unique_ptr<Day>> days;
  auto& d = days[{games, use}];
  if (!d) d = buildDay(games);
  return *d;
}

// Medal lines as the device sends them (one line per inserted medal, then the payout), with
// counters continuing from the day's device.
struct LineRing {
  std::vector<std::string> lines;
  std::vector<int64_t> gaps;  // ms before each line
};

LineRing medalLines(testkit::Device dev, size_t count) {
  LineRing r;
  const uint32_t pays[] = {0, 0, 0, 2, 0, 0, 8, 0, 0, 15, 0, 1};
  size_t p = 0;
  while (r.lines.size() < count) {
    for (int i = 0; i < 3; i++) {
      dev.in++;
      r.lines.push_back(dev.line());
      r.gaps.push_back(i == 0 ? 1600 : 120);
    }
    uint32_t pay = pays[p++ % std::size(pays)];
    if (pay > 0) {
      dev.out += pay;
      r.lines.push_back(dev.line());
      r.gaps.push_back(150);
    }
  }
  return r;
}

// 4,096 lines (about 1,100 games) on a copy of the day, then the copy is taken again (untimed),
// so the day keeps its length however long the benchmark runs.
void BM_HandleLine(benchmark::State& st) {
  Day& d = day(st.range(0), "lines");
  const Machine& base = d.s.m();
  LineRing ring = medalLines(d.s.dev(), 4096);
  int64_t t = 0;
  Machine m;
  size_t i = ring.lines.size();
  for (auto _ : st) {
    if (i == ring.lines.size()) {
      st.PauseTiming();
      m = base;
      // A copy has no spare capacity; the live day's vectors grow by doubling, so their rare
      // reallocations are not charged to these lines.
      m.St.Points.reserve(m.St.Points.size() + ring.lines.size());
      m.St.History.reserve(m.St.History.size() + 16);
      t = d.s.t();
      m.now = [&t] { return t; };
      i = 0;
      st.ResumeTiming();
    }
    t += ring.gaps[i];
    m.HandleLine(ring.lines[i]);
    i++;
  }
  st.SetItemsProcessed(st.iterations());
  st.counters["games"] = static_cast<double>(base.St.Games);
  st.counters["history"] = static_cast<double>(base.St.History.size());
}
BENCHMARK(BM_HandleLine)->Arg(1000)->Arg(20000)->Arg(100000);

void BM_Stats(benchmark::State& st) {
  Day& d = day(st.range(0), "stats");
  Machine& m = d.s.m();
  for (auto _ : st) benchmark::DoNotOptimize(m.Stats());
  st.counters["points"] = static_cast<double>(m.St.Points.size());
  st.counters["history"] = static_cast<double>(m.St.History.size());
}
BENCHMARK(BM_Stats)->Arg(1000)->Arg(20000)->Arg(100000);

// The snapshot when the chain-start difference has to be refilled (after every new history
// entry): the bonus index has already seen the points, only the lookup runs.
void BM_StatsRefill(benchmark::State& st) {
  Day& d = day(st.range(0), "stats");
  Machine& m = d.s.m();
  for (auto _ : st) {
    m.rdc.ok = false;
    benchmark::DoNotOptimize(m.Stats());
  }
}
BENCHMARK(BM_StatsRefill)->Arg(1000)->Arg(20000)->Arg(100000);

// The first snapshot after a reset or a load (new epoch): the whole graph is indexed.
void BM_StatsFirstAfterLoad(benchmark::State& st) {
  Day& d = day(st.range(0), "stats");
  Machine& m = d.s.m();
  for (auto _ : st) {
    m.rdc = rdCache{};
    benchmark::DoNotOptimize(m.Stats());
  }
}
BENCHMARK(BM_StatsFirstAfterLoad)->Arg(1000)->Arg(20000)->Arg(100000);

// Building the day itself: lines per second over a whole day of play (bonuses included).
void BM_BuildDay(benchmark::State& st) {
  int64_t lines = 0;
  for (auto _ : st) {
    auto d = buildDay(st.range(0));
    lines += d->s.dev().seq;
    benchmark::DoNotOptimize(d->s.m().St.Games);
  }
  st.SetItemsProcessed(lines);
}
BENCHMARK(BM_BuildDay)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
