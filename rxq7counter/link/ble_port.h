// The browser's Bluetooth relay as a Port. The console page talks to the board over Web Bluetooth
// and relays the bytes through /api/ble/xfer; on the core's side the relay is a byte stream like a
// serial device, so the link's read loop, identity task and device requests run over it unchanged.
//
//   auto port = std::make_shared<BlePort>(clock);   // /api/ble/open
//   auto tx = port->Exchange(rx);                   // /api/ble/xfer: queue rx, take what waits
//   port->Read(buf, n);                             // the link's read loop (one task)
//   port->Write("S");                               // commands, any task
//   port->Close();                                  // /api/ble/close, connStop; idempotent
//
// Read waits at most 500 ms and then returns 0 bytes, so the link's silence detection runs; when
// the page has not exchanged anything for more than 5 s the port closes itself and Read fails
// with kBleStalled. A closed port reads end-of-stream (kBleEOF) and refuses writes (kBleClosed).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <stop_token>

#include "base/mutex.h"
#include "base/result.h"
#include "engine/clock.h"
#include "link/port.h"

namespace kvr {

inline constexpr const char* kBleNotBLE =
    "この台は BLE 接続に設定されていません（通信設定で「BLE」を選んで保存してください）";
inline constexpr const char* kBleStalled =
    "ブラウザとの BLE 中継が止まりました（操作画面を開いて BLE 接続してください）";
inline constexpr const char* kBleClosed = "BLE 切断";
// The error of a read on a port that was closed: the relay ended, not a fault of the link.
inline constexpr const char* kBleEOF = "EOF";
// A relayed chunk that found no room within the wait; the page keeps it and sends it again.
inline constexpr const char* kBleBusy = "BLE 中継の受信が混み合っています（もう一度送ります）";

class BlePort : public Port {
 public:
  static constexpr size_t kQueueChunks = 512;
  static constexpr std::chrono::milliseconds kReadWait{500};
  static constexpr int64_t kStaleMs = 5000;
  static constexpr std::chrono::milliseconds kQueueWait{1000};

  // clock gives milliseconds for the staleness check (the relay link uses a monotonic clock);
  // lastSeen starts at its current value.
  explicit BlePort(Clock clock);

  std::string Close() override;
  Result<size_t> Read(char* buf, size_t n) override;
  // Queues the bytes for the page's next exchange; never waits for the board, so within any limit.
  Result<size_t> Write(std::string_view data,
                       std::chrono::milliseconds limit = kWriteLimit) override;

  bool closed() const;

  // One relay exchange: marks the page as seen, queues rx (when not empty) as one chunk —
  // waiting up to queueWait for room — and then takes every byte waiting for the board.
  // Fails with kBleBusy when the chunk found no room (nothing is taken then: the page sends rx
  // again and what waits for the board stays queued) and with kBleClosed when the port is closed.
  Result<std::string> Exchange(std::string rx, std::chrono::milliseconds queueWait = kQueueWait);

 private:
  Clock clock_;

  Mutex qmu_;  // the board's bytes relayed by the page, for Read; closed_ changes only under it
  std::condition_variable_any dataCv_;   // a chunk arrived or the port closed
  std::condition_variable_any spaceCv_;  // a chunk was taken or the port closed
  std::deque<std::string> in_ GUARDED_BY(qmu_);
  // The part of the last chunk that did not fit the reader's buffer.
  std::string rest_ GUARDED_BY(qmu_);
  std::atomic<bool> closed_{false};  // read without the lock

  Mutex mu_;  // what waits for the board, and the page's last exchange; never held while taking
              // qmu_ or the app lock
  std::string out_ GUARDED_BY(mu_);
  int64_t lastSeen_ GUARDED_BY(mu_);
};

}  // namespace kvr
