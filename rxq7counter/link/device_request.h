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
#include <string>
#include <string_view>

#include "base/mutex.h"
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
                              std::chrono::milliseconds timeout) EXCLUDES(mu_);
  // Hands a received reply line to the waiting request; without one the line is dropped. Never
  // waits for a request: one that already holds 8 lines loses this one.
  void deliver(const std::string& line) EXCLUDES(mu_);

 private:
  void endTurn() EXCLUDES(mu_);

  // Held only for moments, never across the port's write or the wait for a reply: a request's turn
  // is the flag busy_, so the read loop's deliver() is never kept waiting by a request.
  Mutex mu_;
  std::condition_variable_any turnFree_;  // a request ended: the next one may begin
  std::condition_variable_any lineCame_;  // a line was handed to the request under way
  bool busy_ GUARDED_BY(mu_) = false;     // a request is under way; deliver() keeps lines for it
  std::deque<std::string> lines_ GUARDED_BY(mu_);  // at most 8, for the request under way
};

}  // namespace kvr
