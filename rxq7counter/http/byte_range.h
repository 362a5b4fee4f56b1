// What a Range request on a file of known size is answered with. Only a single range is served as
// a part; several ranges, or one the server could not make sense of, get the whole file (a server
// may always ignore Range), and a range that starts past the end is not satisfiable (416).
#pragma once

#include <cstddef>
#include <httplib.h>

namespace kvr {

struct RangeAnswer {
  enum Kind { Whole, Part, Unsatisfiable };
  Kind kind = Whole;
  size_t first = 0;  // Part: the first and the last byte, both inside the file
  size_t last = 0;
};

// ranges as httplib parsed them (-1 for a missing end of a pair).
RangeAnswer resolveRange(const httplib::Ranges& ranges, size_t size);

}  // namespace kvr
