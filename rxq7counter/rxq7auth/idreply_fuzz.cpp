// Fuzzes the identity-reply parser with whatever a device (or a line-noise source) might send:
// it must never crash, read out of bounds or accept a reply that breaks its own rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rxq7auth/identity.h"
#include "rxq7auth/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto info = kvr::parseIDReply(line);
  if (info.ok() && info.value.CertRaw.size() >= kvr::Cert::kSize) {
    auto cert = kvr::parseCert(info.value.CertRaw);
    if (cert.ok() && cert.value.wireHex().size() != 2 * kvr::Cert::kSize) std::abort();
  }
  auto id = kvr::identityFromReply(line);
  if (id.ok()) {
    if (!info.ok() || !info.value.Provisioned || id.value.SN.size() != 18 || !id.value.cert ||
        id.value.cert->Raw.size() < kvr::Cert::kSize || !id.value.pub.valid()) {
      std::abort();
    }
  }
  // The snapshot line shares the device's reply grammar; the same bytes exercise its parser.
  (void)kvr::parseSnapshot(line);
  return 0;
}
