/*
 * Checks the port list against throwaway directory trees and the opened port against
 * pseudo-terminals, so no board is needed. Plain files do for the list, which goes by path names
 * and links, but opening demands a character device. The port under test opens the slave side by
 * path while the test plays the device on the master side. Timed tests pair long write limits with
 * much shorter bounds on the elapsed time, so a missed wake-up shows as a failure.
 */
#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "base/atomicfile.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A fresh directory per instance, removed with its contents on destruction. mkdtemp fills in the X
// characters in place, which is why the template is a writable array.
struct TempDir {
  fs::path dir;
  TempDir() {
    char tmpl[] = "/tmp/kvr-serial-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
};

// A pseudo-terminal standing in for the device: the test holds the master side.
struct Pty {
  // -1 marks a side the test has closed itself, so the destructor does not close that number
  // again.
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    char name[256];
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  // Stops or resumes the flow from the computer to the device: while stopped the device takes no
  // bytes, as behind a stalled adapter.
  void stall(bool on) { ASSERT_EQ(tcflow(slave, on ? TCOOFF : TCOON), 0); }
  // Everything the device received within the wait after the last byte.
  std::string drainMaster(int waitMs) {
    // The wait starts anew after each chunk, so waitMs is the length of silence that ends the
    // collection, not a total.
    std::string got;
    char b[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, waitMs) > 0) {
      ssize_t k = read(master, b, sizeof b);
      if (k <= 0) break;
      got.append(b, static_cast<size_t>(k));
    }
    return got;
  }
  // Blocks until at least want bytes have come, so call it after a write that succeeded. It may
  // return more than want, which lets a comparison catch extra bytes.
  std::string readMaster(size_t want) {
    std::string got;
    char b[256];
    while (got.size() < want) {
      ssize_t k = read(master, b, sizeof b);
      if (k <= 0) break;
      got.append(b, static_cast<size_t>(k));
    }
    return got;
  }
};

TEST(ListPorts, PatternOrderFirstThenNameOrder) {
  TempDir t;
  fs::create_directories(t.dir / "dev/pts");
  // Two names must stay out: "ptmx" does not begin with a digit as the pts pattern demands, and
  // "ttyS0" fits no pattern. ttyUSB1 is created before ttyUSB0 so that the order cannot come from
  // creation.
  for (const char* f : {"dev/ttyUSB1", "dev/ttyACM0", "dev/ttyUSB0", "dev/rfcomm0", "dev/pts/3",
                        "dev/pts/ptmx", "dev/tty.usbserial", "dev/cu.usbserial", "dev/ttyS0"}) {
    std::ofstream(t.dir / f) << "";
  }
  std::vector<std::string> names;
  for (const auto& p : listPortsUnder(t.dir.string())) {
    EXPECT_EQ(p.desc, "");
    names.push_back(p.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0",
                                              "/dev/rfcomm0", "/dev/pts/3", "/dev/tty.usbserial",
                                              "/dev/cu.usbserial"}));
}

TEST(ListPorts, StableNamesComeFirstAndTheirDevicesAreNotListedTwice) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // by-id name -> target
    std::vector<std::string> want;                           // "name|desc"
  };
  const std::vector<Case> cases = {
      {"no stable names", {}, {"/dev/ttyUSB0|", "/dev/ttyUSB1|", "/dev/pts/3|"}},
      {"one adapter",
       {{"usb-FTDI_A", "../../ttyUSB1"}},
       {"/dev/serial/by-id/usb-FTDI_A|/dev/ttyUSB1", "/dev/ttyUSB0|", "/dev/pts/3|"}},
      {"two adapters, names sorted",
       {{"usb-Z", "../../ttyUSB0"}, {"usb-B", "../../ttyUSB1"}},
       {"/dev/serial/by-id/usb-B|/dev/ttyUSB1", "/dev/serial/by-id/usb-Z|/dev/ttyUSB0", "/dev/pts/3|"}},
      {"a dangling name is left out",
       {{"usb-gone", "../../ttyUSB7"}},
       {"/dev/ttyUSB0|", "/dev/ttyUSB1|", "/dev/pts/3|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    fs::create_directories(t.dir / "dev/pts");
    for (const char* f : {"dev/ttyUSB0", "dev/ttyUSB1", "dev/pts/3"}) std::ofstream(t.dir / f) << "";
    if (!c.links.empty()) fs::create_directories(t.dir / "dev/serial/by-id");
    // A relative target counts from the link's own folder: "../../ttyUSB1" in dev/serial/by-id is
    // dev/ttyUSB1, listed as "/dev/ttyUSB1" once the root is taken off. The target need not exist,
    // which is how the dangling case is made.
    for (const auto& [name, target] : c.links) fs::create_symlink(target, t.dir / "dev/serial/by-id" / name);
    std::vector<std::string> got;
    for (const auto& p : listPortsUnder(t.dir.string())) got.push_back(p.name + "|" + p.desc);
    EXPECT_EQ(got, c.want);
  }
}

TEST(ListPorts, NoDevicesIsAnEmptyListWrittenAsBrackets) {
  TempDir t;
  auto list = listPortsUnder(t.dir.string());
  EXPECT_TRUE(list.empty());
  // Must start as an array: a default-constructed JSON value is null and would be written as
  // "null" when there are no ports to add.
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& p : list) j.push_back(p);
  EXPECT_EQ(j.dump(), "[]");
  PortInfo p{"/dev/ttyUSB0", ""};
  // The ordered JSON type keeps insertion order, so the text can be compared exactly; an empty
  // desc is still written.
  EXPECT_EQ(nlohmann::ordered_json(p).dump(), R"({"name":"/dev/ttyUSB0","desc":""})");
}

TEST(OpenPort, PseudoTerminalInRawModeBothWays) {
  Pty pty;
  auto r = OpenPort(pty.path, kLineSpeed);
  ASSERT_TRUE(r.ok()) << r.err;
  auto port = r.value;

  termios t{};
  // Line settings belong to the terminal, not to a descriptor, so the test's own slave descriptor
  // shows what OpenPort set.
  ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);

  ASSERT_EQ(write(pty.master, "$CNT,1\r\n", 8), 8);
  std::string got;
  char buf[64];
  // A read may return just part of the line, so pieces are gathered until all 8 bytes are there.
  while (got.size() < 8) {
    auto k = port->Read(buf, sizeof buf);
    ASSERT_TRUE(k.ok()) << k.err;
    got.append(buf, k.value);
  }
  EXPECT_EQ(got, "$CNT,1\r\n");  // no line translation

  auto w = port->Write("#ID\r\n");
  ASSERT_TRUE(w.ok()) << w.err;
  EXPECT_EQ(w.value, 5u);
  // With output processing left on, the LF could gain another CR and the text would differ.
  EXPECT_EQ(pty.readMaster(5), "#ID\r\n");
}

TEST(OpenPort, CloseWakesABlockedReadAndRefusesWrites) {
  Pty pty;
  auto r = OpenPort(pty.path, kLineSpeed);
  ASSERT_TRUE(r.ok()) << r.err;
  auto port = r.value;
  std::string readErr;
  std::thread reader([&] {
    char buf[16];
    auto k = port->Read(buf, sizeof buf);
    readErr = k.ok() ? "no error" : k.err;
  });
  // Gives the reader time to block in poll(). If it starts later, Read sees the closed flag first
  // and still fails, so the result does not hang on this delay.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(port->Close(), "");
  reader.join();
  EXPECT_NE(readErr, "no error");
  EXPECT_FALSE(port->Write("S").ok());
  EXPECT_NE(port->Close(), "");  // a second close reports an error, harmlessly
}

TEST(OpenPort, WriteToAStalledDeviceTimesOutAndGoesThroughOnceTheFlowResumes) {
  Pty pty;
  auto r = OpenPort(pty.path, kLineSpeed);
  ASSERT_TRUE(r.ok()) << r.err;
  auto port = r.value;
  pty.stall(true);

  auto t0 = Clock::now();
  auto w = port->Write("S\r\n", 200ms);
  auto took = Clock::now() - t0;
  EXPECT_EQ(w.err, kWriteTimeout);
  EXPECT_EQ(w.value, 0u);
  // t0 is taken before Write sets its deadline, so 200 ms is a strict lower bound; the 5 s leaves
  // room for a slow machine.
  EXPECT_GE(took, 200ms);  // it waited for the device
  EXPECT_LT(took, 5s);

  // A writer that is still within its limit when the flow resumes gets its command through.
  auto waiting = std::async(std::launch::async, [&] { return port->Write("#ID\r\n", 30s); });
  // Lets the writer run into the stopped flow first; 100 ms is far inside its 30 s limit.
  std::this_thread::sleep_for(100ms);
  pty.stall(false);
  auto late = waiting.get();
  EXPECT_TRUE(late.ok()) << late.err;
  EXPECT_EQ(late.value, 5u);

  // Also shows that the write turn was given back after both the timed-out and the delayed write.
  auto again = port->Write("V");
  EXPECT_TRUE(again.ok()) << again.err;
  // The timed-out command left nothing behind.
  EXPECT_EQ(pty.drainMaster(200), "#ID\r\nV");
}

TEST(OpenPort, WriteCutShortByTheDeadlineIsAnErrorThatCountsWhatWentOut) {
  Pty pty;
  auto r = OpenPort(pty.path, kLineSpeed);
  ASSERT_TRUE(r.ok()) << r.err;
  // Far more than the line buffers hold while the device reads nothing.
  std::string big(4 << 20, 'x');
  auto w = r.value->Write(big, 300ms);
  EXPECT_EQ(w.err, kWriteTimeout);
  EXPECT_GT(w.value, 0u);
  EXPECT_LT(w.value, big.size());
  // The count must match exactly what reached the master, since a caller learns from it how much
  // of a command went out.
  EXPECT_EQ(pty.drainMaster(200).size(), w.value);
}

TEST(OpenPort, CloseWakesWritersWaitingOnAStalledDevice) {
  Pty pty;
  auto r = OpenPort(pty.path, kLineSpeed);
  ASSERT_TRUE(r.ok()) << r.err;
  auto port = r.value;
  pty.stall(true);
  auto first = std::async(std::launch::async, [&] { return port->Write("S\r\n", 60s); });
  // Lets the first writer take the write turn and get stuck in poll() on the device, so that the
  // later ones wait for the turn instead.
  std::this_thread::sleep_for(50ms);
  auto queued = std::async(std::launch::async, [&] { return port->Write("V", 60s); });

  // A command behind the stuck one counts its wait for its turn against its own limit.
  auto t0 = Clock::now();
  auto behind = port->Write("R", 200ms);
  EXPECT_EQ(behind.err, kWriteTimeout);
  EXPECT_LT(Clock::now() - t0, 5s);

  t0 = Clock::now();
  // Close wakes the first writer through the pipe. Its return frees the turn, and the queued
  // writer then takes it, finds the port closed and fails too.
  EXPECT_EQ(port->Close(), "");
  for (auto* f : {&first, &queued}) {
    // Both limits are 60 s, so ending within 5 s with an error other than the time-out shows that
    // Close ended them.
    ASSERT_EQ(f->wait_for(5s), std::future_status::ready);
    auto w = f->get();
    EXPECT_FALSE(w.ok());
    EXPECT_NE(w.err, kWriteTimeout);
  }
  EXPECT_LT(Clock::now() - t0, 5s);
}

TEST(OpenPort, DeviceGoneEndsTheRead) {
  Pty pty;
  auto r = OpenPort(pty.path, kLineSpeed);
  ASSERT_TRUE(r.ok()) << r.err;
  // Closing the master hangs up the line while the port still holds its own descriptor. Read wakes
  // on the hang-up and fails, whether the read then gives zero bytes or an error.
  close(pty.master);
  pty.master = -1;
  close(pty.slave);
  pty.slave = -1;
  char buf[16];
  auto k = r.value->Read(buf, sizeof buf);
  EXPECT_FALSE(k.ok());
}

TEST(OpenPort, RefusesWhatIsNotACharacterDevice) {
  TempDir t;
  fs::path file = t.dir / "notaport";
  std::ofstream(file) << "keep me";
  // The check follows links, so a link to a plain file is refused as well, with the link's own
  // path in the message.
  fs::path link = t.dir / "link-to-file";
  fs::create_symlink(file, link);
  struct Case {
    fs::path path;
    std::string want;
  } cases[] = {
      {file, notDeviceError(file.string())},
      {link, notDeviceError(link.string())},
      {t.dir, notDeviceError(t.dir.string())},
      {t.dir / "missing", (t.dir / "missing").string() + ": ポートが見つかりません"},
  };
  for (const auto& c : cases) {
    auto r = OpenPort(c.path.string(), kLineSpeed);
    EXPECT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.err, c.want);
  }
  std::string err;
  // Refusal comes before the open, so the file keeps its content; a missing path is not created
  // either.
  EXPECT_EQ(readFile(file.string(), err), "keep me");
  EXPECT_EQ(err, "");
  EXPECT_FALSE(fs::exists(t.dir / "missing"));
}

TEST(OpenPort, FollowsALinkToADevice) {
  Pty pty;
  TempDir t;
  fs::path link = t.dir / "rxq7";
  fs::create_symlink(pty.path, link);
  // Both the check and the open follow the link to the terminal; opening a board by its stable
  // name depends on this.
  auto r = OpenPort(link.string(), kLineSpeed);
  ASSERT_TRUE(r.ok()) << r.err;
  ASSERT_TRUE(r.value->Write("V").ok());
  EXPECT_EQ(pty.readMaster(1), "V");
}

}  // namespace
}  // namespace kvr
