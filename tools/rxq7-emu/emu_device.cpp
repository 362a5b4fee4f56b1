/*
 * Turns the bytes a computer sends into board commands and writes the replies to the line.
 * onBytes() collects a command and passes it to command(), which looks up the mode set for that
 * name and then answers, fails or hangs up accordingly. Counter lines go out through send(), which
 * remembers the newest one as the source for resendLast() and for signed snapshots. sendMu_ orders
 * remembering and writing, mu_ guards the modes, the last line and the snapshot number, and
 * sendMu_ is taken first when both are needed.
 */
#include "emu_device.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "rxq7auth/tags.h"

namespace emu {

namespace {

// Keeps empty fields, so positions stay fixed: "a,,b" gives "a", "" and "b", and an empty string
// gives one empty field.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

void putBE32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; k++) s += static_cast<char>((v >> (24 - 8 * k)) & 0xff);
}

}  // namespace

bool parseMode(const std::string& s, Mode& m) {
  if (s == "ok") m = Mode::Ok;
  else if (s == "err") m = Mode::Err;
  else if (s == "silent") m = Mode::Silent;
  else if (s == "drop") m = Mode::Drop;
  else if (s == "badsig") m = Mode::BadSig;
  else if (s == "malformed") m = Mode::Malformed;
  else return false;
  return true;
}

void Device::setMode(const std::string& cmd, Mode m) {
  std::lock_guard lk(mu_);
  modes_[cmd] = m;
}

void Device::send(const std::string& line) {
  std::lock_guard turn(sendMu_);
  if (line.rfind("$CNT,", 0) == 0) {
    // Held only for the assignment, so the write below does not block setMode() or
    // lastCounterLine().
    std::lock_guard lk(mu_);
    lastCnt_ = line;
  }
  line_.send(line);
}

void Device::resendLast() {
  std::lock_guard turn(sendMu_);
  line_.send(lastCounterLine());
}

std::string Device::lastCounterLine() {
  std::lock_guard lk(mu_);
  // Until a counter line is sent, this stands in with all counts zero and the link field 1.
  return lastCnt_.empty() ? "$CNT,0,0,0,0,0,0,0,1,0,0" : lastCnt_;
}

// A '#' command may arrive split over several calls, since acc_ and inHash_ carry over. No mutex
// guards those two, so calls must not overlap. Inside a '#' command S, R and V are plain text;
// outside it, other bytes are skipped, including the LF of a CR LF pair.
void Device::onBytes(const std::string& bytes) {
  for (char c : bytes) {
    if (inHash_) {
      if (c == '\r' || c == '\n') {
        inHash_ = false;
        std::string body = acc_;
        acc_.clear();
        size_t comma = body.find(',');
        std::string name = body.substr(0, comma);
        std::string arg = comma == std::string::npos ? "" : body.substr(comma + 1);
        command(name, arg);
      } else if (acc_.size() < 1024) {
        acc_ += c;
      }
    } else if (c == '#') {
      inHash_ = true;
      acc_.clear();
    } else if (c == 'S' || c == 'R' || c == 'V') {
      command(std::string(1, c), "");
    }
  }
}

// The snapshot fields: a running snapshot number (hex), medals in, medals out, BIG, REG, AT and
// the report sequence number; the status byte holds the REG, BIG and AT signals as bits 0-2.
std::string Device::snapshot(const std::string& nonceHex, Mode m) {
  std::vector<std::string> f = split(lastCounterLine(), ',');
  auto num = [&](size_t k) -> uint32_t {
    // A short line without the link and pin 5 fields reads as 0 there.
    return k < f.size() ? static_cast<uint32_t>(std::strtoul(f[k].c_str(), nullptr, 10)) : 0;
  };
  uint32_t vals[7];
  {
    std::lock_guard lk(mu_);
    vals[0] = ++signs_;
  }
  vals[1] = num(2);
  vals[2] = num(3);
  vals[3] = num(5);
  // BIG goes before REG here, the reverse of the counter line. "$CNT,7,100,50,3,2,1,0" gives in
  // 100, out 50, BIG 2, REG 3, AT 0, sequence 7 and status 1.
  vals[4] = num(4);
  vals[5] = num(9);
  vals[6] = num(1);
  uint8_t status = static_cast<uint8_t>((num(6) ? 1 : 0) | (num(7) ? 2 : 0) | (num(10) ? 4 : 0));

  std::string nonce;
  if (!unhex(nonceHex, nonce)) nonce.clear();
  // The signed message holds exactly 8 nonce bytes: "0102" becomes 01 02 and six zeros.
  nonce.resize(8, '\0');
  std::string msg(kvr::kSnapshotTag.begin(), kvr::kSnapshotTag.end());
  msg += id_.sn();
  msg += nonce;
  for (uint32_t v : vals) putBE32(msg, v);
  msg += static_cast<char>(status);
  if (m == Mode::BadSig) msg[0] ^= 1;  // signed, but not over what the line says
  std::string sig = id_.sign(sha256(msg));

  char head[64];
  std::snprintf(head, sizeof head, "$SCNT,%X", vals[0]);
  std::ostringstream o;
  o << head;
  for (int k = 1; k < 7; k++) o << ',' << vals[k];
  if (m != Mode::Malformed) o << ',' << unsigned(status);  // nine fields when malformed
  o << ',' << hexUpper(sig);
  return o.str();
}

void Device::command(const std::string& name, const std::string& arg) {
  Mode m;
  {
    // The mode is copied out and mu_ released, so that a hook can call send(), which locks mu_
    // itself.
    std::lock_guard lk(mu_);
    auto it = modes_.find(name);
    m = it == modes_.end() ? Mode::Ok : it->second;
  }
  switch (m) {
    case Mode::Silent: return;
    case Mode::Drop: hooks_.hangup(1000); return;
    case Mode::Err: line_.send("$ERR," + name); return;
    case Mode::Ok:
    case Mode::BadSig:
    case Mode::Malformed: break;
  }
  if (name == "S") {
    hooks_.report();
  } else if (name == "R") {
    hooks_.clear();
    line_.send("$CLR");
    hooks_.report();
  } else if (name == "V") {
    line_.send("$VER,RXQ7-EMU,1.0");
  } else if (name == "ID") {
    std::string cert = withCert_ ? hexLower(id_.cert()) : "-";
    line_.send("$ID," + id_.snHex() + "," + cert + "," + (withCert_ ? "1" : "0") + ",EMU-1.0");
  } else if (name == "AUTH") {
    std::string digest;
    if (!unhex(arg, digest) || digest.size() != 32) {
      line_.send("$ERR,AUTH");
      return;
    }
    if (m == Mode::Malformed) {
      line_.send("$AUTH," + hexUpper(id_.sign(digest)).substr(0, 126));  // 63 bytes
      return;
    }
    if (m == Mode::BadSig) digest[0] = static_cast<char>(digest[0] ^ 1);
    line_.send("$AUTH," + hexUpper(id_.sign(digest)));
  } else if (name == "SIGN") {
    std::string n;
    // unhex() accepts an empty string, so a missing nonce needs its own test.
    if (arg.empty() || !unhex(arg, n) || n.size() > 8) {
      line_.send("$ERR,SIGN");
      return;
    }
    // In the lines' turn: the snapshot is over the last counter line written, never one still
    // on its way.
    std::lock_guard turn(sendMu_);
    // Written straight to line_, because send() would lock sendMu_ a second time and deadlock.
    line_.send(snapshot(arg, m));
  } else {
    line_.send("$ERR," + name);
  }
}

}  // namespace emu
