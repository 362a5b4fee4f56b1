// Cost of one data message for a machine with a busy day behind it (20,000 graph points, 200
// bonuses): a full message against a partial one after one new game. The partial message should
// cost what its tail costs, not the day.
#include <benchmark/benchmark.h>

#include "base/jsonio.h"
#include "engine/machine.h"
#include "live/stream_message.h"

namespace {

using namespace kvr;

std::unique_ptr<Machine> busyMachine() {
  auto m = NewMachine(1);
  m->St.Points.clear();
  for (int64_t i = 0; i < 20000; i++) m->St.Points.push_back(Point{i, -i / 3, 0, i % 16});
  for (int64_t i = 0; i < 200; i++) {
    Bonus b;
    b.No = i + 1;
    b.Type = i % 3 ? "BIG" : "REG";
    b.G = 100;
    b.Gain = 300;
    m->St.History.push_back(b);
  }
  return m;
}

// One client's message: plan, texts from the shared cache, copies under the lock, then encoding.
std::string message(Machine& m, StreamCache& cache, SentMachine& sent, int64_t ver) {
  auto c = dataForClientLocked(sent, 0, m, ver, cache, [&] { return m.Stats(); },
                               connJson("受信中", "", "", 0, false));
  return sseFrame("data", dataMsgText(*c));
}

void BM_FullMessage20k(benchmark::State& state) {
  auto m = busyMachine();
  StreamCache cache;
  size_t bytes = 0;
  for (auto _ : state) {
    SentMachine sent;  // a new client: full message
    std::string s = message(*m, cache, sent, 1);
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullMessage20k)->Unit(benchmark::kMicrosecond);

void BM_PartialMessage20k(benchmark::State& state) {
  auto m = busyMachine();
  int64_t fakeUs = 0;  // every change outside the reuse window: new texts each time
  StreamCache cache([&] { return fakeUs += StreamCache::kReuseUs; });
  SentMachine sent;
  int64_t ver = 0;
  message(*m, cache, sent, ++ver);
  size_t bytes = 0;
  for (auto _ : state) {
    m->St.Points.push_back(Point{static_cast<int64_t>(m->St.Points.size()), 0, 0, 1});
    std::string s = message(*m, cache, sent, ++ver);
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PartialMessage20k)->Unit(benchmark::kMicrosecond);

// The same change sent to one more client: the settings and statistics texts come from the
// cache, so this is the cost every further open stream adds.
void BM_PartialMessageNextClient(benchmark::State& state) {
  auto m = busyMachine();
  StreamCache cache;
  SentMachine first;
  int64_t ver = 1;
  message(*m, cache, first, ver);
  m->St.Points.push_back(Point{20000, 0, 0, 1});
  ver++;
  for (auto _ : state) {
    SentMachine sent = first;
    benchmark::DoNotOptimize(message(*m, cache, sent, ver));
  }
}
BENCHMARK(BM_PartialMessageNextClient)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
