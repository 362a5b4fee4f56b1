// Outside input of the core's shell: config.json, machine files, Host and Origin headers, the
// query key m and the command line. The first byte picks which; each must hold its invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/config.h"
#include "app/machine_save_file.h"
#include "app/options.h"
#include "base/jsonio.h"
#include "http/http.h"

using namespace kvr;

namespace {

void config(std::string_view in) {
  Config c = defaultConfig();
  // Whatever the text holds, c must come out with a machine count and a port in range.
  loadConfigText(in, c);
  if (c.MachineCount < 1 || c.MachineCount > kMachines || !validPort(c.HTTPPort)) std::abort();
  // What is written reads back as the same configuration.
  std::string text = configText(c);
  // Starts from the defaults again, so only the written text can carry over what the input
  // changed.
  Config back = defaultConfig();
  loadConfigText(text, back);
  if (configText(back) != text) std::abort();
}

// Text that is refused ends the run. A machine that loads must come through saving and loading
// with the same St, and is then run for a few steps, so that a state which loads but cannot be
// worked with shows up as a crash.
void machine(std::string_view in) {
  auto m = NewMachine(1);
  if (!loadMachineText(*m, in, true).empty()) return;
  if (m->St.Phase.empty() || m->St.Points.empty()) std::abort();
  std::string bytes = encodeMachineFile(*m);
  auto n = NewMachine(1);
  if (!loadMachineText(*n, bytes, true).empty()) std::abort();
  if (jsonio::encode(nlohmann::ordered_json(n->St)) != jsonio::encode(nlohmann::ordered_json(m->St))) {
    std::abort();
  }
  m->Start();
  m->HandleLine("$CNT,1,100,20,0,0,0,0");
  m->Tick();
}

void headers(std::string_view in) {
  std::string host = hostOfHostHeader(in);
  if (host.size() > in.size()) std::abort();
  // Checked one way only: an input with one of these names may be refused, but one that is
  // accepted must contain one of them.
  if (loopbackOrigin(in) && in.find("localhost") == std::string_view::npos &&
      in.find("127.0.0.1") == std::string_view::npos && in.find("::1") == std::string_view::npos) {
    std::abort();
  }
  int idx = machineIdxOf(in);
  if (idx < 0 || idx > 3) std::abort();
}

void options(std::string_view in) {
  std::vector<std::string> args;
  size_t start = 0;
  // Cuts the input at NUL bytes. Running up to i == in.size() takes the last piece as well: "a\0b"
  // gives two arguments, and empty input gives one empty argument.
  for (size_t i = 0; i <= in.size(); i++) {
    if (i == in.size() || in[i] == '\0') {
      args.emplace_back(in.substr(start, i - start));
      start = i + 1;
    }
  }
  ParsedOptions p = parseOptions(args, "/d", "kvr-core");
  if (p.exitStatus != -1 && p.exitStatus != 0 && p.exitStatus != 2) std::abort();
  if (p.exitStatus == -1 && p.opts.Port > 65535) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  // The remainder spreads all byte values evenly: 6 % 4 is 2 and leads to headers.
  switch (data[0] % 4) {
    case 0: config(in); break;
    case 1: machine(in); break;
    case 2: headers(in); break;
    default: options(in); break;
  }
  return 0;
}
