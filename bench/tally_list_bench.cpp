// Listing the saved tallies (/api/files) with 200 saves of 1 MB each: once indexed (every listing
// after the first), and from an empty index (the first listing after an upgrade, or after the
// index was lost), which reads and decodes every file once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/tally_summary.h"
#include "files/tally_index.h"

namespace {

namespace fs = std::filesystem;

// A real tally of about 1 MB: a long day's graph.
std::string tallyOf1MB(int k) {
  std::string points = "[{\"g\":0,\"d\":0,\"k\":0,\"p\":-1}";
  for (int g = 1; points.size() < (1u << 20) - 200; g++) {
    points += ",{\"g\":" + std::to_string(g) + ",\"d\":" + std::to_string(g % 500 - 250) + ",\"k\":0,\"p\":-1}";
  }
  return "{\"settings\":{\"name\":\"島" + std::to_string(k) + "\"},\"state\":{\"games\":20000,\"points\":" +
         points + "]}}";
}

const fs::path& savesDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kvr-bench-saves-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    for (int k = 0; k < 200; k++) std::ofstream(d / ("day" + std::to_string(k) + ".json")) << tallyOf1MB(k);
    return d;
  }();
  return dir;
}

void BM_ListIndexed200x1MB(benchmark::State& st) {
  std::string dir = savesDir().string();
  auto io = kvr::tallies::defaultIndexIo(kvr::summarizeTallyText);
  std::string err;
  (void)kvr::tallies::listIndexed(dir, io, err);  // indexed once
  for (auto _ : st) benchmark::DoNotOptimize(kvr::tallies::listIndexed(dir, io, err));
}
BENCHMARK(BM_ListIndexed200x1MB)->Unit(benchmark::kMillisecond);

void BM_ListFromEmptyIndex200x1MB(benchmark::State& st) {
  std::string dir = savesDir().string();
  auto io = kvr::tallies::defaultIndexIo(kvr::summarizeTallyText);
  std::string err;
  for (auto _ : st) {
    fs::remove(savesDir() / kvr::tallies::kIndexFile);
    benchmark::DoNotOptimize(kvr::tallies::listIndexed(dir, io, err));
  }
}
BENCHMARK(BM_ListFromEmptyIndex200x1MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(savesDir());
  return 0;
}
