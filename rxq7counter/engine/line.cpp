// The "$CNT," counter line: parsing, pin-to-role mapping, and turning one sample into medal steps
// and signal edges.
#include <charconv>

#include "base/utf8.h"
#include "engine/machine.h"

namespace kvr {

namespace {

// Unicode white space trimmed at both ends, without copying.
std::string_view trimView(std::string_view s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.front());
    if (c < 0x80) {
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        s.remove_prefix(1);
        continue;
      }
      break;
    }
    size_t len = 1;
    if (!utf8::isSpace(utf8::decode(s, 0, len))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    if (c < 0x80) {
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        s.remove_suffix(1);
        continue;
      }
      break;
    }
    // Step back to the first byte of the last character (at most 4 bytes long).
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      start--;
    }
    size_t len = 1;
    char32_t cp = utf8::decode(s, start, len);
    // The decoded character must end exactly at the end of the text; a broken or cut sequence
    // fails here and stays in place.
    if (start + len != s.size() || !utf8::isSpace(cp)) break;
    s.remove_suffix(len);
  }
  return s;
}

// The whole field must be a plain decimal: from_chars takes no plus sign, and no minus for an
// unsigned type, and reports 4294967296 as out of range. For a field such as 5x, out already holds
// 5 when this returns false.
bool parseU32(std::string_view f, uint32_t& out) {
  f = trimView(f);
  if (f.empty()) return false;
  auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), out, 10);
  return ec == std::errc() && p == f.data() + f.size();
}

bool flagOn(std::string_view f) { return trimView(f) == "1"; }

constexpr std::string_view kPrefix = "$CNT,";
constexpr size_t kMaxFields = 10;  // fields after the ninth are ignored

}  // namespace

void Machine::HandleLine(std::string_view line) {
  line = trimView(line);
  if (line.substr(0, kPrefix.size()) != kPrefix) return;
  line.remove_prefix(kPrefix.size());

  std::array<std::string_view, kMaxFields> f;
  size_t n = 0;
  for (;;) {
    size_t comma = line.find(',');
    // Surplus fields are still counted but not stored.
    if (n < kMaxFields) f[n] = line.substr(0, comma);
    n++;
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  if (n < 7) return;

  kvr::Raw r;
  {
    std::string_view seq = trimView(f[0]);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(seq.data(), seq.data() + seq.size(), v, 10);
    // An unreadable sequence number becomes 0 instead of rejecting the line.
    r.Seq = (ec == std::errc() && p == seq.data() + seq.size()) ? v : 0;
  }
  if (!parseU32(f[1], r.In) || !parseU32(f[2], r.Out) || !parseU32(f[3], r.RegCnt) ||
      !parseU32(f[4], r.BigCnt)) {
    return;
  }
  r.RegSt = flagOn(f[5]);
  r.BigSt = flagOn(f[6]);
  if (n >= 8) r.Link = flagOn(f[7]);
  if (n >= 10 && parseU32(f[8], r.AtCnt)) {
    r.HasAT = true;
    r.AtSt = flagOn(f[9]);
  } else {
    // A half-readable count may already have been written here; without AT it must read 0.
    r.AtCnt = 0;
  }

  // Pins 3, 4, 5 as reported, before any mapping.
  struct Pin {
    uint32_t cnt;
    bool st;
    bool present;
  };
  const std::array<Pin, 3> pins = {Pin{r.RegCnt, r.RegSt, true}, Pin{r.BigCnt, r.BigSt, true},
                                   Pin{r.AtCnt, r.AtSt, r.HasAT}};
  PinSt = {r.RegSt, r.BigSt, r.AtSt && r.HasAT};

  const auto& pm = Set.PinMap;
  // The identity map needs no work, and a map that fails validPinMap leaves the roles as reported.
  if (!(pm[0] == 3 && pm[1] == 4 && pm[2] == 5) && validPinMap(pm)) {
    auto role = [&](int64_t pin) -> Pin {
      // Any other pin number leaves the role unused: count 0, off and absent, so a map of {3, 4,
      // 0} gives HasAT false.
      if (pin < 3 || pin > 5) return Pin{0, false, false};
      return pins[static_cast<size_t>(pin - 3)];
    };
    Pin reg = role(pm[0]), big = role(pm[1]), at = role(pm[2]);
    r.RegCnt = reg.cnt;
    r.RegSt = reg.st;
    r.BigCnt = big.cnt;
    r.BigSt = big.st;
    r.AtCnt = at.cnt;
    r.AtSt = at.st;
    r.HasAT = at.present;
  }

  r.Have = true;
  r.LastRx = now();
  ApplyRaw(r);
}

void Machine::ApplyRaw(const kvr::Raw& r) {
  const kvr::Raw prev = Raw;
  // Stored before any return below, so the next line is measured against this one even when the
  // sample is not counted.
  Raw = r;
  if (!prev.Have) return;
  if (r.In < prev.In || r.Out < prev.Out || r.RegCnt < prev.RegCnt || r.BigCnt < prev.BigCnt ||
      r.AtCnt < prev.AtCnt) {
    return;  // device restart, counter clear or wrap: a new baseline only
  }
  // 64-bit so that two large steps cannot wrap into a small sum.
  const int64_t dIn = int64_t{r.In - prev.In};
  const int64_t dOut = int64_t{r.Out - prev.Out};
  const uint32_t dReg = r.RegCnt - prev.RegCnt;
  const uint32_t dBig = r.BigCnt - prev.BigCnt;
  if (!St.Running) return;

  const int64_t t = r.LastRx;
  // A count step with the signal already off again still starts the bonus, so a pulse that falls
  // between two samples is not lost.
  if (!prev.BigSt && (r.BigSt || dBig != 0)) {
    regPend = false;
    bonusStart(kPhaseBig, t);
  }
  if (!prev.RegSt && (r.RegSt || dReg != 0)) {
    if (Set.IgnoreRegInBig && (St.Phase == kPhaseBig || r.BigSt)) {
      if (St.Phase == kPhaseBig) ending = false;  // the BIG's JAC game
    } else if (Set.IgnoreRegInBig && reopenBig()) {
    } else {
      // The REG waits because a BIG edge may follow and cancel it. It is flushed when medals move,
      // when its signal drops, or in Tick after kRegPendMs.
      regPend = true;
      regPendAt = t;
    }
  }
  if (regPend && (dIn != 0 || dOut != 0 || !r.RegSt)) flushRegPend();

  if (dIn + dOut > kBulkMedals) {
    bulkAdd(dIn, dOut);
  } else {
    // Payouts go first because they belong to the game already open, while medals in may open the
    // next. With 3 in and 8 out, the 8 stay with the earlier game.
    if (dOut != 0) onOut(dOut, t);
    for (int64_t i = 0; i < dIn; i++) onIn(t);
  }

  if (r.HasAT && Set.ATSignal) {
    const uint32_t dAt = r.AtCnt - prev.AtCnt;
    if (!prev.AtSt && (r.AtSt || dAt != 0)) atStart();
    if (St.InCT && !r.AtSt) {
      // The last game closes first so that its point is still marked as CT.
      closeGame();
      ctEnd();
    }
  }

  // The drop only arms the end; bonusEnd follows at the next medal in, in Tick after TailMs, or at
  // Stop, so payouts in between still fall in the bonus. Checking after the medals keeps those of
  // this very sample in the bonus too.
  if (St.Phase == kPhaseBig && !r.BigSt && !ending && !(Set.IgnoreRegInBig && r.RegSt)) {
    ending = true;
    endingAt = t;
  }
  if (St.Phase == kPhaseReg && !r.RegSt && !ending) {
    ending = true;
    endingAt = t;
  }
  Dirty = true;
}

}  // namespace kvr
