// Feeds arbitrary bodies to the multipart reader in varying chunk sizes; the first byte picks the
// chunk size. The reader must never crash, and the bytes it reports as data can never outgrow the
// body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t chunk = 1 + data[0] % 64;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t seen = 0;
  kvr::multipart::Reader::Handlers h{
      [](const kvr::multipart::Part&) { return true; },
      [&](std::string_view d) {
        seen += d.size();
        return true;
      },
      [] { return true; }};
  kvr::multipart::Reader r("b", h);
  for (size_t i = 0; i < body.size(); i += chunk) {
    if (!r.feed(body.substr(i, chunk))) break;
  }
  r.finish();
  if (seen > body.size()) std::abort();
  return 0;
}
