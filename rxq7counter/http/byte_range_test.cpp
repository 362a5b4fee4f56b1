/*
 * Runs resolveRange over a table of parsed ranges and file sizes, covering open ends, suffixes,
 * clamping, empty files and ranges that fall back to the whole file.
 */
#include "http/byte_range.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(ResolveRange, PartsAreClampedToTheFileAndStartsPastTheEndAreRefused) {
  using K = RangeAnswer::Kind;
  struct Case {
    const char* what;
    httplib::Ranges ranges;
    size_t size;
    K kind;
    size_t first, last;
  };
  // Positions are inclusive: the last 3 of 10 bytes are 7 to 9. A start of 10 in a 10-byte file is
  // already past the end, while an end of 100 is only cut to 9.
  const Case cases[] = {
      {"no range", {}, 10, K::Whole, 0, 0},
      {"2-4", {{2, 4}}, 10, K::Part, 2, 4},
      {"8-", {{8, -1}}, 10, K::Part, 8, 9},
      {"last 3", {{-1, 3}}, 10, K::Part, 7, 9},
      {"last 30 of 10", {{-1, 30}}, 10, K::Part, 0, 9},
      {"end past the end", {{5, 100}}, 10, K::Part, 5, 9},
      {"0-0", {{0, 0}}, 10, K::Part, 0, 0},
      {"start at the end", {{10, -1}}, 10, K::Unsatisfiable, 0, 0},
      {"start far past", {{100, 200}}, 10, K::Unsatisfiable, 0, 0},
      {"last 0", {{-1, 0}}, 10, K::Unsatisfiable, 0, 0},
      {"empty file", {{0, -1}}, 0, K::Unsatisfiable, 0, 0},
      {"suffix of empty file", {{-1, 5}}, 0, K::Unsatisfiable, 0, 0},
      {"reversed", {{4, 2}}, 10, K::Whole, 0, 0},
      {"two ranges", {{0, 1}, {4, 5}}, 10, K::Whole, 0, 0},
  };
  for (const auto& c : cases) {
    RangeAnswer r = resolveRange(c.ranges, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    // The positions carry meaning only for a part, so the zeros in the other rows are not
    // compared.
    if (c.kind == K::Part) {
      EXPECT_EQ(r.first, c.first) << c.what;
      EXPECT_EQ(r.last, c.last) << c.what;
    }
  }
}

}  // namespace
}  // namespace kvr
