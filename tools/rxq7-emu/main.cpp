// rxq7-emu: a counter-board emulator on a pseudo-terminal, for trying and testing the serial link
// without a board. See usage() for the options and the control commands read from standard input.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emu_device.h"
#include "emu_keys.h"
#include "emu_line.h"
#include "base/stop_sleep.h"
#include "link/demo_sim.h"

namespace {

// Runs the emulator as a process: the options are parsed, a key identity is made and the
// pseudo-terminal opened, then a device is wired between them. One thread carries the computer's
// bytes to the device, an optional one plays reports from a simulation or a script, and a third
// obeys control lines from standard input, while the main thread waits for a signal. Hang-ups
// asked for by the device or a control line pass through one atomic that the reading thread
// empties. Signals must be blocked before the first thread starts, and the process leaves without
// unwinding because detached threads still use main's locals.
void usage() {
  std::fputs(
      "usage: rxq7-emu [options] LINK\n"
      "  Opens a pseudo-terminal that behaves as an RX-Q7 counter board and publishes it as the\n"
      "  symbolic link LINK (replaced atomically; a restarted emulator comes back under it).\n"
      "options:\n"
      "  --sim SPEED      report counters by playing the demo model at SPEED (default 1)\n"
      "  --script FILE    report the device lines of FILE (\"<ms> <text>\" per line) at their times\n"
      "  --idle           report nothing by itself (answers commands only)\n"
      "  --key FILE       the P-256 test key (PEM); generated and written there when missing.\n"
      "                   Without it a fresh key is generated at start.\n"
      "  --sn HEX         the SN (18 hex digits; default derived from the key)\n"
      "  --serial N       the certificate's serial number (default 1)\n"
      "  --no-cert        an unprovisioned board: \"$ID,<sn>,-,0\"\n"
      "  --reply CMD=MODE how to answer CMD (S R V ID AUTH SIGN): ok, err (\"$ERR,CMD\"),\n"
      "                   silent, drop (hang up the line for a second); for AUTH and SIGN also\n"
      "                   badsig (a signature over other bytes) and malformed (\"$AUTH,\" with a\n"
      "                   63-byte signature, \"$SCNT,\" with nine fields)\n"
      "control lines on standard input:\n"
      "  send TEXT        send TEXT followed by CR LF\n"
      "  sendraw TEXT     send TEXT with \\r \\n \\\\ and \\xHH escapes, nothing added\n"
      "  reply CMD MODE   as --reply\n"
      "  hangup MS        hang up, come back under LINK after MS milliseconds\n"
      "  stall on|off     stop or resume the flow from the computer: its writes wait and no\n"
      "                   command arrives until \"stall off\"; reports keep flowing\n"
      "  mark FILE        create FILE once every earlier control line has acted\n"
      "  quit\n",
      stderr);
}

// Turns the typed escapes into bytes: \x0D becomes the single byte 13. An \x needs two characters
// after it, otherwise the x is kept as a plain letter; a backslash before any other character
// yields that character, and one at the very end stays.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t k = 0; k < s.size(); k++) {
    if (s[k] != '\\' || k + 1 >= s.size()) {
      out += s[k];
      continue;
    }
    char c = s[++k];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 'x' && k + 2 < s.size()) {
      out += static_cast<char>(std::strtol(s.substr(k + 1, 2).c_str(), nullptr, 16));
      k += 2;
    } else out += c;
  }
  return out;
}

struct ScriptEntry {
  long long ms;
  std::string text;
};

// Appends the usable lines to out and passes over the others, so a readable file without device
// lines still returns true with nothing added. False means only that the file could not be opened.
bool loadScript(const std::string& path, std::vector<ScriptEntry>& out) {
  std::ifstream f(path);
  if (!f) return false;
  std::string l;
  while (std::getline(f, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty() || l[0] == '#') continue;
    size_t sp = l.find(' ');
    if (sp == std::string::npos) continue;
    char* end = nullptr;
    long long ms = std::strtoll(l.c_str(), &end, 10);
    // The number must end exactly at the first space: "250 abc" gives 250 and "abc", while "25x
    // abc" is skipped.
    if (end != l.c_str() + sp) continue;
    std::string text = l.substr(sp + 1);
    if (text.empty() || text[0] == '!') continue;  // replay commands are not device lines
    out.push_back({ms, text});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link, script, keyFile, sn;
  double speed = 1;
  bool idle = false, withCert = true;
  uint32_t serial = 1;
  std::vector<std::pair<std::string, emu::Mode>> replies;
  for (int k = 1; k < argc; k++) {
    std::string a = argv[k];
    // Takes the value of the current option and moves the loop index past it, so the value is not
    // parsed as an option itself. A missing value ends the process with status 2, the status for
    // wrong usage; failures at run time give 1.
    auto next = [&]() -> std::string {
      if (k + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++k];
    };
    if (a == "-h" || a == "--help") {
      usage();
      return 0;
    } else if (a == "--sim") {
      speed = std::atof(next().c_str());
    } else if (a == "--script") {
      script = next();
    } else if (a == "--idle") {
      idle = true;
    } else if (a == "--key") {
      keyFile = next();
    } else if (a == "--sn") {
      sn = next();
    } else if (a == "--serial") {
      serial = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
    } else if (a == "--no-cert") {
      withCert = false;
    } else if (a == "--reply") {
      std::string v = next();
      size_t eq = v.find('=');
      emu::Mode m;
      if (eq == std::string::npos || !emu::parseMode(v.substr(eq + 1), m)) {
        usage();
        return 2;
      }
      // Collected here and applied later, since the device does not exist until the key and the
      // line are ready.
      replies.push_back({v.substr(0, eq), m});
    } else if (!a.empty() && a[0] != '-' && link.empty()) {
      link = a;
    } else {
      usage();
      return 2;
    }
  }
  if (link.empty()) {
    usage();
    return 2;
  }
  std::vector<ScriptEntry> entries;
  if (!script.empty() && !loadScript(script, entries)) {
    std::fprintf(stderr, "rxq7-emu: cannot read %s\n", script.c_str());
    return 1;
  }

  // Signals are taken by the main thread only.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  // Threads inherit the mask of the thread that creates them, so this has to come before the first
  // one starts; otherwise a signal could be delivered to a thread with it unblocked and kill the
  // process instead of reaching sigwait below.
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto id = emu::Identity::Make(keyFile, sn, serial);
  if (!id.ok()) {
    std::fprintf(stderr, "rxq7-emu: %s\n", id.err.c_str());
    return 1;
  }
  emu::Line line(link);
  if (std::string e = line.open(); !e.empty()) {
    std::fprintf(stderr, "rxq7-emu: %s\n", e.c_str());
    return 1;
  }

  std::shared_ptr<kvr::Sim> sim;
  // The pending hang-up in milliseconds, -1 for none. It holds one request: a second one set
  // before the reader picks up the first replaces it.
  std::atomic<int> hangupMs{-1};
  // The hooks must exist before the device that takes them, so they reach it through this pointer,
  // set right after construction.
  emu::Device* devp = nullptr;
  auto sendLine = [&](const std::string& text) {
    if (devp) devp->send(text);
    else line.send(text);
  };
  emu::Device::Hooks hooks;
  hooks.report = [&] {
    if (sim) sim->Report();
    else devp->resendLast();
  };
  hooks.clear = [&] {
    if (sim) sim->ClearCounters();
  };
  // Only records the request; the reader closes the line itself, so the descriptor is not closed
  // while that thread is polling it.
  hooks.hangup = [&](int ms) { hangupMs = ms; };
  emu::Device dev(line, *id.value, hooks, withCert);
  devp = &dev;
  for (auto& [cmd, m] : replies) dev.setMode(cmd, m);

  std::printf("rxq7-emu: %s -> %s SN %s\n", link.c_str(), line.devicePath().c_str(),
              id.value->snHex().c_str());
  // Standard output is fully buffered when it is a pipe; without the flush, a program that started
  // the emulator would not see this line while waiting for it.
  std::fflush(stdout);

  // The computer's commands; hang-ups happen here, between reads.
  std::thread reader([&] {
    for (;;) {
      // Taking the value and resetting it in one step makes each request act once. Zero is a valid
      // request, closing and reopening at once; negative values are ignored. With an idle line the
      // request is noticed after at most about 100 ms, the timeout of pump.
      int ms = hangupMs.exchange(-1);
      if (ms >= 0) {
        line.hangup();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (std::string e = line.open(); !e.empty()) std::fprintf(stderr, "rxq7-emu: %s\n", e.c_str());
        continue;
      }
      // pump returns false at once while the line is closed, for instance after a failed
      // reopening, so the pause keeps this loop from spinning.
      if (!line.pump(100, [&](const std::string& b) { dev.onBytes(b); })) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  });
  reader.detach();

  std::jthread source;
  // A script that was named but holds no usable lines starts neither source: the emulator then
  // only answers, as with --idle.
  if (!idle && entries.empty() && script.empty()) {
    sim = kvr::Sim::NewSim([&](const std::string& l, int64_t) { sendLine(l); }, speed);
    source = std::jthread([sim](std::stop_token st) { sim->Run(st); });
  } else if (!entries.empty()) {
    source = std::jthread([&, entries](std::stop_token st) {
      auto t0 = std::chrono::steady_clock::now();
      long long first = entries.front().ms;
      for (const auto& e : entries) {
        // Times count from the first entry, which goes out at once: entries at 1000 and 1250 are
        // sent 0 and 250 ms after the start. Each is measured from t0 and not from the previous
        // send, so delays do not add up.
        auto due = t0 + std::chrono::milliseconds(e.ms - first);
        if (!kvr::sleepUnlessStopped(st, due - std::chrono::steady_clock::now())) return;
        sendLine(e.text);
      }
    });
  }

  // End of input finishes only this thread; the emulator keeps running until a signal comes.
  // Unknown commands and malformed replies are ignored silently.
  std::thread control([&] {
    std::string l;
    while (std::getline(std::cin, l)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      size_t sp = l.find(' ');
      std::string cmd = l.substr(0, sp), rest = sp == std::string::npos ? "" : l.substr(sp + 1);
      if (cmd == "send") {
        sendLine(rest);
      } else if (cmd == "sendraw") {
        // Goes straight to the line, bypassing the device that "send" passes through.
        line.sendRaw(unescape(rest));
      } else if (cmd == "reply") {
        size_t s2 = rest.find(' ');
        emu::Mode m;
        if (s2 != std::string::npos && emu::parseMode(rest.substr(s2 + 1), m)) {
          dev.setMode(rest.substr(0, s2), m);
        }
      } else if (cmd == "hangup") {
        hangupMs = std::atoi(rest.c_str());
      } else if (cmd == "stall" && (rest == "on" || rest == "off")) {
        line.stall(rest == "on");
      } else if (cmd == "mark") {
        std::ofstream(rest) << "done\n";  // tells the controller every earlier line has acted
      } else if (cmd == "quit") {
        // The signal is blocked in every thread, so it stays pending until the main thread's
        // sigwait takes it, and quitting follows the same path as an outside SIGTERM.
        kill(getpid(), SIGTERM);
        return;
      }
    }
  });
  control.detach();

  int sig = 0;
  sigwait(&sigs, &sig);
  std::fflush(stdout);
  // Skips the destructors: the detached threads still refer to the line and the device, and the
  // control thread may be blocked reading input. It does not flush stdio either, hence the flush
  // before it.
  _exit(0);
}
