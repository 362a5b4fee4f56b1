// The serial link's receive path: counter lines written into a pseudo-terminal, read by readLoop,
// handed to the machine and announced with changedLocked — the whole road of a device line up to
// the event stream's wake-up.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/serial_loop.h"
#include "link/conn.h"
#include "link/serial_port.h"

namespace {

// Times how long n counter lines take from a pseudo-terminal's master end to the machine's
// counters. The text is built once; each iteration opens a new terminal, attaches its slave end to
// slot 0 and runs a reader and a writer thread. This thread polls the machine under app->mu until
// the last line has been counted. Only that span is reported, as manual time, so setup and
// teardown stay out of the result.
void BM_SerialLinesToMachine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  char tmpl[] = "/tmp/kvr-linkbench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  auto app = kvr::NewApp(dir);
  std::string text;
  for (int k = 0; k < n; k++) {
    char l[96];
    std::snprintf(l, sizeof l, "$CNT,%d,%d,%d,0,0,0,0,1,0,0\r\n", k % 65536, k, k / 2);
    text += l;
  }
  for (auto _ : state) {
    int master, slave;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
      state.SkipWithError("openpty");
      break;
    }
    auto port = kvr::OpenPort(name, kvr::kLineSpeed).value;
    {
      // Slot 0 serves every iteration, so it is reset before the reader starts; an In left from
      // the round before could end the wait below at once.
      std::lock_guard lk(app->mu);
      app->slot(0).conn().port = port;
      app->slot(0).Reset();
      app->slot(0).dropBaseline();
      app->slot(0).Start();
    }
    std::stop_source stop;
    std::thread reader([&] { (void)kvr::readLoop(*app, app->slot(0), port, stop.get_token()); });
    auto t0 = std::chrono::steady_clock::now();
    std::thread writer([&] {
      size_t off = 0;
      while (off < text.size()) {
        // write may take less than asked, so off moves by what was accepted.
        ssize_t k = write(master, text.data() + off, std::min<size_t>(4096, text.size() - off));
        if (k <= 0) break;
        off += static_cast<size_t>(k);
      }
    });
    for (;;) {
      {
        std::lock_guard lk(app->mu);
        // The last line's in count is n - 1, 19999 for 20000 lines.
        if (app->slot(0).St.In >= n - 1) break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    writer.join();
    // Stop is requested before the port closes, and the reader is joined before the slot lets go
    // of its port.
    stop.request_stop();
    port->Close();
    reader.join();
    {
      std::lock_guard lk(app->mu);
      app->slot(0).conn().port.reset();
    }
    close(master);
    close(slave);
  }
  state.SetItemsProcessed(state.iterations() * n);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SerialLinesToMachine)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
