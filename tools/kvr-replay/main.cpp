// kvr-replay: re-counts a recorded stretch of device lines through the real engine on a virtual
// clock and prints the machine's settings, state, statistics and events as one JSON object.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "app/replay.h"
#include "base/atomicfile.h"
#include "base/jsonio.h"

namespace {

const char* kUsage =
    "usage: kvr-replay [--settings FILE] [--settle MS] [FILE]\n"
    "\n"
    "Re-counts recorded device lines through the counting engine with a virtual clock.\n"
    "Reads FILE (or standard input when FILE is absent or \"-\"), one entry per line:\n"
    "  <ms> <text>   ms: virtual time in milliseconds, non-decreasing\n"
    "                text: a device line as received (\"$CNT,...\") or a command:\n"
    "                  !start  !stop  !reset  !resetCarry <keepCycle 0|1> <keepTenjo 0|1>\n"
    "                  !countdownReset  !settings <JSON object>\n"
    "Blank lines and lines starting with '#' are ignored. The machine is ticked every 250 ms of\n"
    "virtual time from the first entry on.\n"
    "\n"
    "  --settings FILE  initial settings (a JSON object decoded onto the defaults)\n"
    "  --settle MS      keep ticking this long after the last entry (default 3000)\n"
    "  -h, --help       this text\n"
    "\n"
    "Prints {\"settings\":...,\"state\":...,\"stats\":...,\"events\":[...]} on standard output;\n"
    "skipped entries are reported on standard error with their line numbers. The exit status is\n"
    "0 unless the input cannot be read (1) or the command line is wrong (2).\n";

int usageError(const std::string& msg) {
  std::cerr << "kvr-replay: " << msg << "\n" << kUsage;
  return 2;
}

bool parseSettle(std::string_view s, int64_t& out) {
  if (s.empty() || s.size() > 16) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > kvr::replay::kMaxMs) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string settingsFile;
  std::string inputFile;
  bool haveInput = false;
  int64_t settle = kvr::replay::kDefaultSettleMs;
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--settings" || a == "--settle") {
      if (i + 1 >= argc) return usageError(std::string(a) + " needs a value");
      std::string_view v = argv[++i];
      if (a == "--settings") {
        settingsFile = v;
      } else if (!parseSettle(v, settle)) {
        return usageError("--settle needs a number of milliseconds");
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return usageError("unknown option " + std::string(a));
    if (haveInput) return usageError("only one input file");
    inputFile = a;
    haveInput = true;
  }

  kvr::Settings initial = kvr::DefaultSettings();
  if (!settingsFile.empty()) {
    std::string err;
    std::string text = kvr::readFile(settingsFile, err, 16u << 20);
    if (!err.empty()) {
      std::cerr << "kvr-replay: cannot read settings " << settingsFile << ": " << err << "\n";
      return 1;
    }
    err = kvr::jsonio::decodeText(text, initial);
    if (!err.empty()) {
      std::cerr << "kvr-replay: settings " << settingsFile << ": " << err << "\n";
      return 1;
    }
  }
  kvr::normalize(initial);

  std::ios::sync_with_stdio(false);
  bool ok;
  if (!haveInput || inputFile == "-") {
    ok = kvr::replay::run(std::cin, initial, settle, std::cout, std::cerr);
  } else {
    std::ifstream in(inputFile, std::ios::binary);
    if (!in) {
      std::cerr << "kvr-replay: cannot read " << inputFile << "\n";
      return 1;
    }
    ok = kvr::replay::run(in, initial, settle, std::cout, std::cerr);
  }
  if (!ok) {
    std::cerr << "kvr-replay: reading the input failed\n";
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
