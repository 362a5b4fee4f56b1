// Font catalogue costs: parsing one naming table in memory, and an uncached scan of a folder of
// fonts whose files are mostly glyph data the reader never touches.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "files/fontfixture.h"
#include "files/fonts.h"

namespace {

using namespace kvr;
using fontfixture::win;

std::string sampleFont(int i) {
  return fontfixture::font({win(1, 0x0409, "Family " + std::to_string(i) + " Bold"),
                            win(16, 0x0409, "Family " + std::to_string(i)),
                            win(1, 0x0411, "ファミリー" + std::to_string(i)), win(4, 0x0409, "Full name")});
}

void BM_ParseNamingTable(benchmark::State& st) {
  FontImage img(sampleFont(1));
  for (auto _ : st) benchmark::DoNotOptimize(parseFontFamilies(img));
}
BENCHMARK(BM_ParseNamingTable);

// A folder of n fonts, each padded to 2 MB as if it carried glyphs.
void BM_ScanFolder(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  char tmpl[] = "/tmp/kvr-fontbench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    st.SkipWithError("mkdtemp");
    return;
  }
  std::string dir = tmpl;
  for (int i = 0; i < n; i++) {
    std::string bytes = sampleFont(i);
    bytes.resize(2u << 20, '\x5A');
    std::ofstream(dir + "/f" + std::to_string(i) + ".ttf", std::ios::binary) << bytes;
  }
  for (auto _ : st) benchmark::DoNotOptimize(scanFonts({dir}));
  st.counters["files"] = n;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScanFolder)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
