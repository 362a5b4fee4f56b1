// Device requests: the rendezvous through which a command is sent to the counter board and the
// reply line it provokes is handed back to the sender, while the link's read loop keeps reading.
//
//   auto r = conn.req->request(*port, "#ID", "$ID,", std::chrono::seconds(3));  // not locked
//   // read loop, after releasing the application lock:  if (isReply(line)) req->deliver(line);
//
// Requests of one link run one after another; a request waits for the first line beginning with
// its prefix, fails on a line beginning "$ERR," and gives up after its time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "link/port.h"

namespace kvr {

// Texts shown to people.
inline constexpr const char* kNotConnectedCmd = "RX-Q7に接続されていません";   // sendDevice
inline constexpr const char* kNotConnectedReq = "RX-Q7 に接続されていません";  // devRequest
inline constexpr const char* kNoReply = "RX-Q7 から応答がありません";
// "RX-Q7 エラー " followed by the device's whole "$ERR," line.
std::string deviceErrorText(std::string_view errLine);

// A line that answers a request: "$ID,", "$AUTH,", "$SCNT,", "$ERR," or "$RAW,".
bool isReply(std::string_view line);

class devReq {
 public:
  // Writes command + CR LF to the port and waits for the reply line beginning with prefix.
  Result<std::string> request(Port& port, const std::string& command, const std::string& prefix,
                              std::chrono::milliseconds timeout);
  // Hands a received reply line to the waiting request; without one the line is dropped. Never
  // waits: a waiter that already holds 8 lines loses this one.
  void deliver(const std::string& line);

 private:
  struct waiterQ {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> lines;  // at most 8
  };
  std::mutex mu_;   // one request at a time
  std::mutex wmu_;  // guards waiter_
  std::shared_ptr<waiterQ> waiter_;
};

}  // namespace kvr
