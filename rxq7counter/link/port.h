// A byte stream to a counter device: a serial device file or the browser's Bluetooth relay.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvr {

// How long a write may take unless its caller says otherwise: a command is a few bytes, so a
// device that has not taken them within a second is not taking bytes at all.
inline constexpr std::chrono::milliseconds kWriteLimit{1000};

// The error of a write the device did not take in time (its flow stopped, a stalled adapter).
inline constexpr const char* kWriteTimeout = "RX-Q7 への送信が時間内に終わりません";

class Port {
 public:
  virtual ~Port() = default;

  // Ends the stream; a Read waiting in another task returns promptly with an error. Calling it
  // again is harmless (it may return an error text, which callers ignore).
  virtual std::string Close() = 0;

  // Delivers the next received bytes into buf (at most n). Zero bytes without an error means
  // "no data yet"; an error (end of stream included) ends the link's read loop.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;

  // Sends bytes to the device in one piece, so commands from different tasks never interleave.
  // Takes at most `limit` in all, waiting for an earlier write included. The value is the number
  // of bytes sent, data.size() on success. When the device has not taken every byte by then the
  // write fails with kWriteTimeout and the value tells how many went out before: a command cut
  // short is an error, never a success. Close wakes a waiting writer, which then fails at once.
  virtual Result<size_t> Write(std::string_view data,
                               std::chrono::milliseconds limit = kWriteLimit) = 0;
};

}  // namespace kvr
