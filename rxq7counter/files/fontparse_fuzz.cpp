// Font naming-table parser over arbitrary bytes. Besides never reading out of bounds, the sparse
// image the file reader builds must name exactly the families the whole bytes name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto whole = kvr::parseFontFamilies(kvr::FontImage(bytes));
  for (const auto& f : whole) {
    if (f.Family.empty()) std::abort();
  }
  auto readAt = [&](uint64_t off, size_t n, char* dst) {
    if (off > bytes.size() || n > bytes.size() - off) std::abort();  // the reader asked beyond the file
    std::memcpy(dst, bytes.data() + off, n);
    return true;
  };
  auto sparse = kvr::readFontHeadersFrom(bytes.size(), readAt);
  if (sparse.ok()) {
    if (sparse.value.storedBytes() > bytes.size()) std::abort();
    if (kvr::parseFontFamilies(sparse.value) != whole) std::abort();
  }
  return 0;
}
