/*
 * Drives BlePort with a clock that moves only when a test changes now, so five seconds of silence
 * cost no time. The waits inside Read and Exchange still run in real time, and a read that finds
 * nothing takes its full 500 ms. Where a call has to block, it runs on a second thread through
 * std::async and the test's own thread releases it.
 */
#include "link/ble_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

namespace kvr {
namespace {

class BlePortTest : public ::testing::Test {
 protected:
  // Must stay declared before port, whose constructor calls the clock at once. Atomic because a
  // Read on another thread may call it too.
  std::atomic<int64_t> now{1'700'000'000'000};
  BlePort port{[this] { return now.load(); }};

  // Reads until n bytes came (or an error or an empty read).
  std::string readAll(size_t bufSize, size_t n) {
    std::string got;
    std::vector<char> buf(bufSize);
    while (got.size() < n) {
      auto r = port.Read(buf.data(), buf.size());
      if (!r.ok() || r.value == 0) break;
      got.append(buf.data(), r.value);
    }
    return got;
  }
};

TEST_F(BlePortTest, ChunksArriveInOrderThroughASmallBuffer) {
  ASSERT_TRUE(port.Exchange("$CNT,1,2").ok());
  ASSERT_TRUE(port.Exchange(",3,4").ok());
  ASSERT_TRUE(port.Exchange("\r\n").ok());
  // The chunks have 8 + 4 + 2 = 14 bytes. With a buffer of 3 the first one comes as 3, 3 and 2, as
  // a read does not join two chunks.
  EXPECT_EQ(readAll(3, 14), "$CNT,1,2,3,4\r\n");  // a chunk's remainder is read before the next
}

TEST_F(BlePortTest, EmptyRxQueuesNothing) {
  ASSERT_TRUE(port.Exchange("").ok());
  char b[8];
  auto r = port.Read(b, sizeof b);
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.value, 0u);  // no data yet, not an error
}

TEST_F(BlePortTest, WritesWaitForTheNextExchange) {
  ASSERT_TRUE(port.Write("#ID\r\n").ok());
  auto w = port.Write("S");
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.value, 1u);
  auto x = port.Exchange("");
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(x.value, "#ID\r\nS");
  EXPECT_EQ(port.Exchange("").value, "");  // taken once
}

TEST_F(BlePortTest, SilentPageEndsTheRelayAfterFiveSeconds) {
  char b[8];
  now += BlePort::kStaleMs;  // exactly 5 s: still alive
  auto r = port.Read(b, sizeof b);
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_FALSE(port.closed());

  ASSERT_TRUE(port.Exchange("").ok());  // the page shows up again
  // The exchange above set the last sign of life to the present, so this is again exactly 5000 ms;
  // the 1 added further down makes it 5001 and ends the relay.
  now += BlePort::kStaleMs;
  EXPECT_TRUE(port.Read(b, sizeof b).ok());

  now += 1;
  r = port.Read(b, sizeof b);
  EXPECT_EQ(r.err, kBleStalled);
  EXPECT_TRUE(port.closed());
  EXPECT_EQ(port.Write("S").err, kBleClosed);
  EXPECT_EQ(port.Exchange("x").err, kBleClosed);
  // kBleStalled is reported by the read that closes the port; reads after it get kBleEOF.
  EXPECT_EQ(port.Read(b, sizeof b).err, kBleEOF);
}

TEST_F(BlePortTest, CloseEndsAWaitingReadAndIsIdempotent) {
  auto reader = std::async(std::launch::async, [&] {
    char b[8];
    // Polls like the read loop: empty reads until the close arrives.
    for (int i = 0; i < 200; i++) {
      auto r = port.Read(b, sizeof b);
      if (!r.ok()) return r.err;
    }
    return std::string("never closed");
  });
  // May run before the reader's first Read or during its wait; both end in kBleEOF.
  EXPECT_EQ(port.Close(), "");
  EXPECT_EQ(port.Close(), "");
  EXPECT_EQ(reader.get(), kBleEOF);
}

TEST_F(BlePortTest, ClosedPortDeliversNoQueuedBytes) {
  ASSERT_TRUE(port.Exchange("abc").ok());
  port.Close();
  char b[8];
  EXPECT_EQ(port.Read(b, sizeof b).err, kBleEOF);
}

TEST_F(BlePortTest, FullQueueRefusesTheChunkAndKeepsTheBoardsBytes) {
  // Nothing reads meanwhile, so this fills the queue exactly to its limit without any exchange
  // having to wait.
  for (size_t i = 0; i < BlePort::kQueueChunks; i++) {
    ASSERT_TRUE(port.Exchange(std::string(1, char('a' + i % 26))).ok()) << i;
  }
  ASSERT_TRUE(port.Write("S").ok());
  // Waits out the 20 ms and fails before the step that takes the outgoing bytes, so "S" must still
  // be there for the retry.
  auto busy = port.Exchange("lost?", std::chrono::milliseconds(20));
  EXPECT_EQ(busy.err, kBleBusy);

  // The reader makes room; the page's retry goes through and the command is still there.
  char b[1];
  // Every chunk is one byte long, so this read frees a whole place in the queue.
  ASSERT_EQ(port.Read(b, 1).value, 1u);
  auto again = port.Exchange("lost?", std::chrono::milliseconds(20));
  ASSERT_TRUE(again.ok()) << again.err;
  EXPECT_EQ(again.value, "S");
  // 511 old chunks of one byte and the 5 bytes of the retry: 516 in all, with the retry at the
  // end.
  std::string all = readAll(64, BlePort::kQueueChunks - 1 + 5);
  EXPECT_EQ(all.substr(all.size() - 5), "lost?");
}

TEST_F(BlePortTest, WaitingChunkGetsInWhenTheReaderMakesRoom) {
  for (size_t i = 0; i < BlePort::kQueueChunks; i++) ASSERT_TRUE(port.Exchange("x").ok());
  auto pending = std::async(std::launch::async,
                            [&] { return port.Exchange("late", std::chrono::seconds(30)); });
  char b[1];
  // Frees the one place "late" needs, whether the other thread is already waiting or has not
  // started yet.
  ASSERT_EQ(port.Read(b, 1).value, 1u);
  auto r = pending.get();
  EXPECT_TRUE(r.ok()) << r.err;
  std::string all = readAll(64, BlePort::kQueueChunks - 1 + 4);
  EXPECT_EQ(all.substr(all.size() - 4), "late");
}

TEST_F(BlePortTest, CloseReleasesAWaitingChunk) {
  for (size_t i = 0; i < BlePort::kQueueChunks; i++) ASSERT_TRUE(port.Exchange("x").ok());
  auto pending = std::async(std::launch::async,
                            [&] { return port.Exchange("late", std::chrono::seconds(30)); });
  // If the exchange has not begun, its first check refuses it; if it is waiting, the notify wakes
  // it. Both give kBleClosed, long before the 30 s are over.
  port.Close();
  EXPECT_EQ(pending.get().err, kBleClosed);
}

}  // namespace
}  // namespace kvr
