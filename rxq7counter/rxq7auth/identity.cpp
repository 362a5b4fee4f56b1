/*
 * Turns the board's one-line answer into an identity with a usable public key. identityFromReply
 * drives the steps: parseIDReply splits and decodes the line, parseCert cuts the certificate bytes
 * into fields, and P256Key::FromXY checks the key. The first step that fails ends the chain with
 * an error text.
 */
#include "rxq7auth/identity.h"

#include <vector>

#include "base/utf8.h"

namespace kvr {

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Splits at every comma; the last piece may be the rest of the line when limit is reached.
std::vector<std::string_view> splitCommas(std::string_view s, size_t limit) {
  // Stopping one short of limit leaves the rest whole: with limit 5, "$ID,SN,-,0,v1,build 7" ends
  // in the piece "v1,build 7".
  std::vector<std::string_view> out;
  while (out.size() + 1 < limit) {
    size_t c = s.find(',');
    if (c == std::string_view::npos) break;
    out.push_back(s.substr(0, c));
    s.remove_prefix(c + 1);
  }
  out.push_back(s);
  return out;
}

}  // namespace

std::string snText(const SNBytes& sn) { return hexEncode(sn, true); }

Result<IDInfo> parseIDReply(std::string_view line) {
  using R = Result<IDInfo>;
  // The pieces in f are views into this string, so it has to outlive them; what is kept is copied
  // or decoded out.
  std::string trimmed = utf8::trimSpace(line);
  // Fields: "$ID", SN, certificate, flag, and the firmware text, which keeps any commas of its own.
  auto f = splitCommas(trimmed, 5);
  if (f.size() < 4) return R::fail("ID 応答の項目が足りません");
  if (f[0] != "$ID") return R::fail("ID 応答ではありません");
  R r;
  if (!hexDecodeExact(f[1], r.value.SN.data(), r.value.SN.size())) {
    return R::fail("ID 応答の SN が不正です");
  }
  // "-" skips decoding and an empty field decodes to no bytes, so both leave CertRaw empty.
  if (f[2] != "-" && !hexDecode(f[2], r.value.CertRaw)) return R::fail("ID 応答の証明書が不正です");
  // Another flag text is not an error here; it counts as not provisioned.
  r.value.Provisioned = f[3] == "1";
  if (f.size() > 4) r.value.FW = std::string(f[4]);
  return r;
}

std::string Cert::wireHex() const {
  return hexEncode(std::span<const uint8_t>(Raw.data(), std::min(Raw.size(), kSize)));
}

Result<Cert> parseCert(std::span<const uint8_t> raw) {
  using R = Result<Cert>;
  // Checked first, since the fixed offsets below reach up to byte 159.
  if (raw.size() < Cert::kSize) return R::fail("証明書が短すぎます");
  if (raw[0] != 'R' || raw[1] != 'X' || raw[2] != 'Q' || raw[3] != '1') {
    return R::fail("証明書の形式が不正です");
  }
  R r;
  Cert& c = r.value;
  c.Ver = raw[4];
  std::copy(raw.begin() + 5, raw.begin() + 14, c.SN.begin());
  c.Serial = be32(raw.data() + 16);
  c.Issued = be32(raw.data() + 20);
  std::copy(raw.begin() + 32, raw.begin() + 96, c.PubKey.begin());
  std::copy(raw.begin() + 96, raw.begin() + 160, c.MfgSig.begin());
  c.Raw.assign(raw.begin(), raw.end());
  return r;
}

Result<Identity> identityFromReply(std::string_view line) {
  using R = Result<Identity>;
  auto info = parseIDReply(line);
  if (!info.ok()) return R::fail(info.err);
  if (!info.value.Provisioned) return R::fail("RX-Q7 は出荷設定されていません");
  if (info.value.CertRaw.empty()) return R::fail("RX-Q7 に証明書がありません");
  auto cert = parseCert(info.value.CertRaw);
  if (!cert.ok()) return R::fail(cert.err);
  auto key = P256Key::FromXY(cert.value.PubKey);
  if (!key.ok()) return R::fail("証明書の公開鍵が不正です");
  R r;
  r.value.SN = snText(cert.value.SN);
  r.value.Serial = cert.value.Serial;
  r.value.pub = std::move(key.value);
  r.value.FW = std::move(info.value.FW);
  // Moved last, because the key, SN and serial above are read from cert.value.
  r.value.cert = std::make_shared<const Cert>(std::move(cert.value));
  return r;
}

}  // namespace kvr
