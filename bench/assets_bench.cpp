// Listing a full pictures folder (3000 files in 30 folders) and building the CSV files of a busy
// day (20,000 graph points, 150 history entries).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "files/assets.h"
#include "files/csv_export.h"

namespace {

namespace fs = std::filesystem;

// Times directory listings and CSV text building on data prepared before each timed loop. The
// picture tree is built by the first call here and shared by both listing benchmarks, since the
// library may enter a benchmark function several times while it settles the iteration count. The
// CSV benchmarks build their own snapshot instead and render it as two kinds. main removes the
// tree once all runs are over.
const fs::path& picturesDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kvr-bench-pictures-" + std::to_string(::getpid()));
    // A process id can come round again, so a leftover tree of the same name is cleared before
    // filling.
    fs::remove_all(d);
    for (int f = 0; f < 30; f++) {
      fs::path sub = d / ("folder" + std::to_string(f));
      fs::create_directories(sub);
      for (int i = 0; i < 100; i++) std::ofstream(sub / ("pic" + std::to_string(i) + ".png")) << "x";
    }
    return d;
  }();
  return dir;
}

void BM_ListFiles3000(benchmark::State& st) {
  std::string root = picturesDir().string();
  for (auto _ : st) benchmark::DoNotOptimize(kvr::assets::listFiles(root, kvr::assets::isImageName));
}
BENCHMARK(BM_ListFiles3000)->Unit(benchmark::kMillisecond);

void BM_ListDirs(benchmark::State& st) {
  std::string root = picturesDir().string();
  for (auto _ : st) benchmark::DoNotOptimize(kvr::assets::listDirs(root));
}
BENCHMARK(BM_ListDirs)->Unit(benchmark::kMillisecond);

// Each game costs 3 medals and d carries the running difference: 12, 9, 6, 6 for games 0 to 3.
// Every 21 games pay 3 x 15 + 6 x 3 = 63, just what they cost, so d is back at 0 after game 20 and
// stays small all day.
kvr::csv::Snapshot busyDay() {
  kvr::csv::Snapshot s;
  s.ctName = "AT";
  int64_t d = 0;
  for (int64_t g = 0; g < 20000; g++) {
    int64_t p = (g % 7 == 0) ? 15 : (g % 3 == 0 ? 3 : 0);
    d += p - 3;
    s.points.push_back({g, d, 0, p});
  }
  for (int64_t i = 1; i <= 150; i++) {
    kvr::Bonus b;
    // Multiples of 5 become CT, other odd numbers BIG and other even ones REG: 30, 60 and 60
    // entries.
    b.No = i, b.Type = i % 5 == 0 ? "CT" : (i % 2 ? "BIG" : "REG"), b.TypeNo = i, b.G = 133;
    b.Gain = 300, b.Rate = 101.25, b.BBProb = 280.5, b.Start = 1792362605000 + i * 60000;
    b.End = b.Start + 30000;
    s.history.push_back(b);
  }
  return s;
}

void BM_GamesCsv20000(benchmark::State& st) {
  auto s = busyDay();
  for (auto _ : st) benchmark::DoNotOptimize(kvr::csv::body(kvr::csv::Kind::Games, s));
}
BENCHMARK(BM_GamesCsv20000)->Unit(benchmark::kMillisecond);

void BM_HistoryCsv150(benchmark::State& st) {
  auto s = busyDay();
  for (auto _ : st) benchmark::DoNotOptimize(kvr::csv::body(kvr::csv::Kind::History, s));
}
BENCHMARK(BM_HistoryCsv150)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(picturesDir());
  return 0;
}
