// Feeds arbitrary bytes, cut into arbitrary pieces, through the link's read loop into a running
// machine, with a request waiting for a reply now and then. Must never crash or hit undefined
// behaviour; every monitor line is non-empty, at most 1024 bytes after its time stamp, and holds
// no line end.
//
// Input: the first byte seeds the piece sizes (1 to 64 bytes each); the rest is the byte stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/serial_loop.h"
#include "link/conn.h"

namespace {

// Hands out the input in pieces, then reports the device gone.
struct PiecePort : kvr::Port {
  std::string data;
  size_t off = 0;
  uint32_t seed = 1;
  std::string Close() override { return ""; }
  kvr::Result<size_t> Read(char* buf, size_t n) override {
    if (off >= data.size()) return kvr::Result<size_t>::fail("gone");
    seed = seed * 1103515245u + 12345u;
    size_t k = 1 + (seed >> 16) % 64;
    k = std::min({k, n, data.size() - off});
    data.copy(buf, k, off);
    off += k;
    return {k, ""};
  }
  kvr::Result<size_t> Write(std::string_view d,
                            std::chrono::milliseconds = kvr::kWriteLimit) override {
    return {d.size(), ""};
  }
};

std::shared_ptr<kvr::App> theApp() {
  static std::shared_ptr<kvr::App> app = [] {
    std::string dir = std::filesystem::temp_directory_path() / "kvr-readloop-fuzz";
    std::filesystem::create_directories(dir);
    auto a = kvr::NewApp(dir);
    std::lock_guard lk(a->mu);
    a->slot(0).Start();
    return a;
  }();
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto app = theApp();
  auto port = std::make_shared<PiecePort>();
  port->seed = data[0];
  port->data.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  {
    std::lock_guard lk(app->mu);
    app->slot(0).conn().port = port;
    app->slot(0).conn().monitor.clear();
  }
  std::stop_source stop;
  (void)kvr::readLoop(*app, app->slot(0), port, stop.get_token());
  std::lock_guard lk(app->mu);
  for (const auto& l : app->slot(0).conn().monitor) {
    if (l.size() <= 13 || l.size() > 13 + 1024 || l.find_first_of("\r\n") != std::string::npos) {
      std::abort();
    }
  }
  app->slot(0).conn().port.reset();
  return 0;
}
