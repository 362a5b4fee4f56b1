/*
 * Turns one parsed range into inclusive byte positions inside the file, or decides that the whole
 * file or a refusal is the answer.
 */
#include "http/byte_range.h"

namespace kvr {

RangeAnswer resolveRange(const httplib::Ranges& ranges, size_t size) {
  RangeAnswer whole;
  if (ranges.size() != 1) return whole;
  const auto [a, b] = ranges.front();
  RangeAnswer none{RangeAnswer::Unsatisfiable, 0, 0};
  if (a < 0 && b < 0) return whole;
  if (a < 0) {
    // The last b bytes.
    if (b == 0 || size == 0) return none;
    size_t n = static_cast<size_t>(b) < size ? static_cast<size_t>(b) : size;
    return {RangeAnswer::Part, size - n, size - 1};
  }
  if (b >= 0 && b < a) return whole;
  // Also catches every start in an empty file, so size - 1 below cannot wrap.
  if (static_cast<size_t>(a) >= size) return none;
  size_t last = size - 1;
  if (b >= 0 && static_cast<size_t>(b) < last) last = static_cast<size_t>(b);
  return {RangeAnswer::Part, static_cast<size_t>(a), last};
}

}  // namespace kvr
