// A byte stream to a counter device: a serial device file or the browser's Bluetooth relay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvr {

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
  virtual Result<size_t> Write(std::string_view data) = 0;
};

}  // namespace kvr
