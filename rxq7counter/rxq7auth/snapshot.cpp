/*
 * Parses the board's signed counter line and checks its signature. parseSnapshot turns the text
 * into numbers and signature bytes; snapshotMessage then rebuilds the binary message from those
 * numbers plus the caller's SN and nonce, and verifySnapshot hashes it and checks it against the
 * signature. Because the SN and nonce are not taken from the line, a snapshot verifies only with
 * the values that were signed.
 */
#include "rxq7auth/snapshot.h"

#include <vector>

#include "base/utf8.h"
#include "rxq7auth/tags.h"

namespace kvr {

namespace {

// Unsigned number of at most max in base 10 or 16: digits only, no sign, no prefix.
bool parseUnsigned(std::string_view s, int base, uint64_t max, uint64_t& out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    // With max 255, "256" goes 2, 25, 256 and is refused at the last digit.
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > max) return false;  // checked per digit, so v never wraps
  }
  out = v;
  return true;
}

std::string numberErr(size_t field, std::string_view text) {
  std::string shown(text.substr(0, 32));
  return "SCNT 数値不正 (項目 " + std::to_string(field) + "): \"" + shown + "\"";
}

// Decodes up to n bytes of hex into out[0..n), leaving the rest zero.
bool hexInto(std::string_view hex, uint8_t* out, size_t n) {
  // A shorter text is accepted and fills from the left: "ab" with n = 8 gives ab followed by seven
  // zero bytes, since the caller zeroed the buffer.
  if (hex.size() > 2 * n || hex.size() % 2 != 0) return false;
  return hexDecodeExact(hex, out, hex.size() / 2);
}

void putBE32(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 24));
  b.push_back(static_cast<uint8_t>(v >> 16));
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

}  // namespace

Result<Snapshot> parseSnapshot(std::string_view line) {
  using R = Result<Snapshot>;
  R r;
  Snapshot& s = r.value;
  s.Line = utf8::trimSpace(line);
  std::vector<std::string_view> f;
  std::string_view rest = s.Line;
  for (;;) {
    size_t c = rest.find(',');
    f.push_back(rest.substr(0, c));
    // Stops at 11 pieces: enough to tell that there are too many, however many commas follow.
    if (c == std::string_view::npos || f.size() > 10) break;
    rest.remove_prefix(c + 1);
  }
  if (f.size() != 10 || f[0] != "$SCNT") return R::fail(kScntFormatErr);
  // Checked before the numbers, so a line with both faults reports the signature.
  if (!hexDecodeExact(f[9], s.Sig.data(), s.Sig.size())) return R::fail(kScntSigErr);
  for (size_t i = 1; i <= 7; i++) {
    uint64_t v = 0;
    // Field 1 is hexadecimal and 2 to 7 are decimal; the limit makes the cast to 32 bits exact.
    if (!parseUnsigned(f[i], i == 1 ? 16 : 10, 0xffffffffu, v)) return R::fail(numberErr(i, f[i]));
    s.Values[i - 1] = static_cast<uint32_t>(v);
  }
  uint64_t st = 0;
  if (!parseUnsigned(f[8], 10, 0xff, st)) return R::fail(numberErr(8, f[8]));
  s.Status = static_cast<uint8_t>(st);
  return r;
}

Result<Bytes> snapshotMessage(const Snapshot& s, std::string_view snHex, std::string_view nonceHex) {
  uint8_t sn[9] = {}, nonce[8] = {};
  if (!hexInto(snHex, sn, sizeof sn)) return Result<Bytes>::fail("SN が不正です");
  if (!hexInto(nonceHex, nonce, sizeof nonce)) return Result<Bytes>::fail("nonce が不正です");
  Result<Bytes> r;
  Bytes& m = r.value;
  m.reserve(54);
  m.insert(m.end(), kSnapshotTag.begin(), kSnapshotTag.end());
  m.insert(m.end(), sn, sn + 9);
  m.insert(m.end(), nonce, nonce + 8);
  // Each value takes four bytes, high byte first; order and width must match what the board
  // signed, or the hash differs.
  for (uint32_t v : s.Values) putBE32(m, v);
  m.push_back(s.Status);
  return r;
}

bool verifySnapshot(const Snapshot& s, const P256Key& key, std::string_view snHex,
                    std::string_view nonceHex) {
  auto m = snapshotMessage(s, snHex, nonceHex);
  if (!m.ok()) return false;
  return ecdsaVerifyDigest(key, sha256(m.value), s.Sig);
}

}  // namespace kvr
