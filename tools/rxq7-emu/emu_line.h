// The emulated board's serial line: a pseudo-terminal in raw mode, published under a stable path
// (a symbolic link replaced atomically, so a restarted emulator comes back under the same name).
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace emu {

class Line {
 public:
  explicit Line(std::string linkPath) : link_(std::move(linkPath)) {}
  ~Line();

  // Opens a fresh pseudo-terminal and points the link at it. "" or the error text.
  std::string open();
  // Closes the pseudo-terminal: the computer's side sees the device gone.
  void hangup();
  const std::string& devicePath() const { return dev_; }

  // Sends one line (CR LF added) or raw bytes, each in one write. While nobody reads and the
  // line's buffer is full, or while hung up, the bytes are lost, as a real board's would be.
  void send(const std::string& text) { sendRaw(text + "\r\n"); }
  void sendRaw(const std::string& bytes);

  // Stops or resumes the flow from the computer to the board (the line's output stopped as by
  // flow control): while stopped the computer's writes wait and the board receives nothing; the
  // board's own lines keep flowing. Kept across a hang-up: the line comes back stopped.
  void stall(bool on);

  // Reads what the computer sent, for at most timeoutMs; calls onBytes with it. False when the
  // line is hung up.
  bool pump(int timeoutMs, const std::function<void(const std::string&)>& onBytes);

 private:
  std::string link_;
  std::string dev_;
  std::mutex mu_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the line survives the computer closing and reopening it
  bool stalled_ = false;
};

}  // namespace emu
