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

// Goes to standard output with status 0 for -h, and to standard error with status 2 after a usage
// error.
const char* kUsage =
    "usage: kvr-replay [--settings FILE] [--override FILE] [--settle MS] [FILE]\n"
    "\n"
    "Re-counts recorded device lines through the counting engine with a virtual clock.\n"
    "Reads FILE (or standard input when FILE is absent or \"-\"), one entry per line:\n"
    "  <ms> <text>   ms: virtual time in milliseconds, non-decreasing\n"
    "                text: a device line as received (\"$CNT,...\") or a command:\n"
    "                  !start  !stop  !reset  !resetCarry <keepCycle 0|1> <keepTenjo 0|1>\n"
    "                  !countdownReset  !settings <JSON object>\n"
    "                  !baseline   the link dropped its baseline (stopped, another board): the\n"
    "                              next counter line only sets a new one\n"
    "Blank lines and lines starting with '#' are ignored. The machine is ticked every 250 ms of\n"
    "virtual time from the first entry on. The machine starts stopped: lines before a \"!start\"\n"
    "only move its raw counters.\n"
    "\n"
    "A counter line: $CNT,<seq>,<in>,<out>,<pin3 count>,<pin4 count>,<pin3 on>,<pin4 on>\n"
    "                [,<link>,<pin5 count>,<pin5 on>]\n"
    "  seq         sequence number (not used for counting)\n"
    "  in, out     the board's lifetime medal counters (0...4294967295); a game is counted from\n"
    "              the differences between lines, so the first line is only a baseline\n"
    "  pin3/pin4/pin5 count, on\n"
    "              lifetime count and state (1 = on) of the signal inputs; by default pin 3 is\n"
    "              REG, pin 4 BIG and pin 5 AT (the settings' pinMap changes that)\n"
    "  link        1 when the board is linked (not used for counting)\n"
    "The core records each machine's board lines in this form in its data folder:\n"
    "lines/machine<N>-<YYYY-MM-DD>.txt (the last 7 days).\n"
    "\n"
    "  --settings FILE  initial settings (a JSON object decoded onto the defaults)\n"
    "  --override FILE  settings keys (a JSON object) that win over the input's own \"!settings\"\n"
    "                   entries: re-count a recorded day with, say, {\"inPerGame\":2}\n"
    "  --settle MS      keep ticking this long after the last entry (default 3000)\n"
    "  -h, --help       this text\n"
    "\n"
    "Prints {\"settings\":...,\"state\":...,\"stats\":...,\"events\":[...]} on standard output;\n"
    "skipped entries are reported on standard error with their line numbers. The exit status is\n"
    "0 unless the input cannot be read (1) or the command line is wrong (2).\n";

// Hands back status 2 so that main can report and leave in one return statement.
int usageError(const std::string& msg) {
  std::cerr << "kvr-replay: " << msg << "\n" << kUsage;
  return 2;
}

// Takes decimal digits only, so a sign, space or decimal point refuses the value. The cap of 16
// digits keeps v at or below 9999999999999999, which fits int64_t, so the sum cannot overflow
// before the kMaxMs check. "3000" builds up as 3, 30, 300, 3000. out is written only on success; a
// refused value leaves the caller's number as it was.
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

// Works in three steps: parse the arguments, load and check the two JSON files, then hand the
// input stream to replay::run with standard output for the result. A file that cannot be read or
// decoded ends with status 1 before the replay starts.
int main(int argc, char** argv) {
  std::string settingsFile;
  std::string overrideFile;
  std::string inputFile;
  bool haveInput = false;
  int64_t settle = kvr::replay::kDefaultSettleMs;
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--settings" || a == "--settle" || a == "--override") {
      if (i + 1 >= argc) return usageError(std::string(a) + " needs a value");
      // Takes the next argument whatever it looks like, so in "--settings -h" the -h is a file
      // name.
      std::string_view v = argv[++i];
      if (a == "--settings") {
        settingsFile = v;
      } else if (a == "--override") {
        overrideFile = v;
      } else if (!parseSettle(v, settle)) {
        return usageError("--settle needs a number of milliseconds");
      }
      continue;
    }
    // The length test lets a lone "-" through, which stands for standard input.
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
  // Runs even without a settings file, and before the override check copies initial, so that copy
  // starts from normalized values.
  kvr::normalize(initial);

  std::string overrideJson;
  if (!overrideFile.empty()) {
    std::string err;
    overrideJson = kvr::readFile(overrideFile, err, 16u << 20);
    // The override is decoded into a throwaway copy just to validate it. The replay gets the text
    // itself, because its keys must also win over "!settings" entries met later in the input;
    // initial stays without them.
    kvr::Settings check = initial;
    // A read error skips the decoding and is kept, so the one test below reports either failure.
    if (err.empty()) err = kvr::jsonio::decodeText(overrideJson, check);
    if (!err.empty()) {
      std::cerr << "kvr-replay: override " << overrideFile << ": " << err << "\n";
      return 1;
    }
  }

  // Has to come before the first read from std::cin; the earlier branches that print all return.
  std::ios::sync_with_stdio(false);
  bool ok;
  if (!haveInput || inputFile == "-") {
    ok = kvr::replay::run(std::cin, initial, settle, std::cout, std::cerr, overrideJson);
  } else {
    std::ifstream in(inputFile, std::ios::binary);
    if (!in) {
      std::cerr << "kvr-replay: cannot read " << inputFile << "\n";
      return 1;
    }
    ok = kvr::replay::run(in, initial, settle, std::cout, std::cerr, overrideJson);
  }
  if (!ok) {
    std::cerr << "kvr-replay: reading the input failed\n";
    return 1;
  }
  // Flushing first brings out a failed write, such as on a full disk, while the exit status can
  // still show it: the stream then tests false and main returns 1.
  std::cout.flush();
  return std::cout ? 0 : 1;
}
