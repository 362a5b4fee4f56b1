// What the connection gate reads of a request before a worker takes it, from outside input: the
// facts of a head never crash, and a chunked body's end and data count come out the same whether
// its bytes come at once or in pieces (the first byte picks the piece size).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/request_extent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = data[0] % 16 + 1;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

  kvr::HeadFacts h = kvr::headFacts(in);
  if (h.framing == kvr::HeadFacts::Length && (!h.hasLength || h.length == 0)) std::abort();

  kvr::ChunkedEnd whole;
  whole.scan(in);
  kvr::ChunkedEnd pieces;
  for (size_t n = 0; n < in.size();) {
    n = n + step < in.size() ? n + step : in.size();
    pieces.scan(in.substr(0, n));
  }
  for (const kvr::ChunkedEnd* e : {&whole, &pieces}) {
    if (e->done() && e->broken()) std::abort();
    if (e->data() > in.size()) std::abort();
    if (e->done() && e->length() > in.size()) std::abort();
  }
  if (whole.done() != pieces.done() || whole.broken() != pieces.broken()) std::abort();
  if (whole.data() != pieces.data()) std::abort();
  if (whole.done() && whole.length() != pieces.length()) std::abort();
  return 0;
}
