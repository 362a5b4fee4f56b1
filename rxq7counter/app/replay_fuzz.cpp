// Feeds arbitrary text to the replay as its input file: entries, commands, settings objects and
// broken lines, then the settle ticks and the result object. Must never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/replay.h"
#include "base/jsonio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in0(reinterpret_cast<const char*>(data), size);
  std::string_view in = in0;
  // A short settle span keeps runs fast; the skipped idle ticks make long spans cheap anyway.
  kvr::replay::Replayer r(kvr::DefaultSettings(), 3000);
  while (!in.empty()) {
    size_t nl = in.find('\n');
    (void)r.feed(in.substr(0, nl));
    in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
  }
  r.settle();
  (void)r.slot().Stats();
  // The result object is costly under the sanitizers; build it for inputs that start with "##".
  if (in0.substr(0, 2) == "##") (void)kvr::jsonio::encode(r.finish());
  return 0;
}
