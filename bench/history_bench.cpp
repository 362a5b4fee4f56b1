// The session archive with ten years of four machines, one session a day each (14,600 rows, each
// with a 4 KB record): a month's query (/api/history), the lifetime figures per model
// (/api/history/models), and one autosave's update of an open session (its summary taken from a
// 20,000-game day under the lock, then written in its own transaction; the WAL's flush to disk is
// the system's and comes on top).
//
// KVR_HISTORY_OUT=<data folder> also leaves the archive there as history.sqlite3, for timing the
// history page against a core started on that folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "engine/settings.h"
#include "engine/state.h"
#include "files/history_db.h"
#include "files/session_row.h"

namespace {

namespace fs = std::filesystem;

constexpr int kYears = 10;
constexpr int kDays = kYears * 365;
constexpr const char* kModels[] = {"ジャグラー", "ハナハナ", "バーサス", "ディスクアップ", "沖ドキ",
                                   "番長", "北斗", "まどか", "ゴッドイーター", "ヴヴヴ"};

int64_t dayMs(int day) {
  std::tm tm{};
  tm.tm_year = 2016 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 1 + day;
  tm.tm_hour = 10;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm)) * 1000;
}

kvr::SessionRow rowOf(int day, int machine) {
  kvr::Settings set;
  set.MachineName = kModels[(day + machine) % 10];
  set.MakerName = "メーカー";
  kvr::State st;
  st.Session = dayMs(day) * 10 + machine;
  st.Games = 3000 + (day * 37 + machine * 11) % 5000;
  st.In = st.Games * 3;
  st.Out = st.In + ((day * 131 + machine * 17) % 4001) - 2000;
  st.BigCount = st.Games / 250;
  st.RegCount = st.Games / 400;
  for (int k = 0; k < kvr::kClasses; k++) st.Payouts[k] = st.Games / (k + 3);
  return kvr::sessionRowOf(set, st, machine, dayMs(day) + 8 * 3600 * 1000);
}

struct Archive {
  std::string path;
  std::unique_ptr<kvr::HistoryDb> db;
};

Archive& archive() {
  static Archive a = [] {
    Archive x;
    fs::path dir = fs::temp_directory_path() / ("kvr-bench-history-" + std::to_string(::getpid()));
    if (const char* out = std::getenv("KVR_HISTORY_OUT")) dir = out;
    fs::create_directories(dir);
    x.path = (dir / kvr::kHistoryFile).string();
    fs::remove(x.path);
    auto o = kvr::HistoryDb::open(x.path);
    x.db = std::move(o.db);
    const std::string record(4096, 'r');
    (void)x.db->begin();
    for (int day = 0; day < kDays; day++) {
      for (int m = 1; m <= 4; m++) (void)x.db->insertNew(rowOf(day, m), record);
    }
    (void)x.db->commit();
    return x;
  }();
  return a;
}

void BM_MonthQuery(benchmark::State& st) {
  auto& a = archive();
  size_t n = 0;
  for (auto _ : st) {
    auto r = a.db->range("2021-06-01", "2021-06-30", 0);
    n = r.value.size();
    benchmark::DoNotOptimize(r);
  }
  st.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_MonthQuery)->Unit(benchmark::kMillisecond);

void BM_YearQuery(benchmark::State& st) {
  auto& a = archive();
  for (auto _ : st) benchmark::DoNotOptimize(a.db->range("2021-01-01", "2021-12-31", 0));
}
BENCHMARK(BM_YearQuery)->Unit(benchmark::kMillisecond);

void BM_LifetimePerModel(benchmark::State& st) {
  auto& a = archive();
  for (auto _ : st) benchmark::DoNotOptimize(a.db->models());
}
BENCHMARK(BM_LifetimePerModel)->Unit(benchmark::kMillisecond);

// A 20,000-game day with 120 bonuses: the summary the autosave takes under the lock.
kvr::State longDay() {
  kvr::State st;
  st.Session = dayMs(kDays) * 10 + 1;
  st.Games = 20000;
  st.In = 60000;
  st.Out = 61000;
  for (int k = 0; k < 120; k++) {
    kvr::Bonus b;
    b.No = k + 1;
    b.Type = k % 3 ? "BIG" : "REG";
    b.G = (k * 97) % 600;
    st.History.push_back(b);
  }
  return st;
}

void BM_AutosaveUpdate(benchmark::State& st) {
  auto& a = archive();
  const kvr::Settings set;
  kvr::State day = longDay();
  for (auto _ : st) {
    day.Games++;
    kvr::SessionRow r = kvr::sessionRowOf(set, day, 1, 0);
    (void)a.db->begin();
    (void)a.db->upsertSummary(r);
    (void)a.db->commit();
  }
}
BENCHMARK(BM_AutosaveUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
