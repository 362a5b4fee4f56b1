// Feeds arbitrary bytes to the preset import's decoding and checking, and checks that a file that
// passes comes out stable: written, read back and checked again, it is the same preset, its names
// obey their rules and every picture address is one the pages may load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/jsonio.h"
#include "base/names.h"
#include "files/presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  kvr::MachineFile f;
  if (!kvr::jsonio::decodeText(in, f).empty()) return 0;
  if (!kvr::sanitize(f).empty()) return 0;
  if (f.Name.empty() || f.Name.size() > 100 || f.Name.front() == '.') std::abort();
  for (const auto& img : f.Settings.PayoutImg) {
    if (!kvr::safeImgPath(img)) std::abort();
  }
  if (kvr::cleanKey(kvr::presetKey(f)) != kvr::presetKey(f)) std::abort();
  f.Images.clear();
  kvr::MachineFile back;
  if (!kvr::jsonio::decodeText(kvr::encodeMachineFile(f), back).empty()) std::abort();
  if (!kvr::sanitize(back).empty()) std::abort();
  if (!(back.Settings == f.Settings) || back.Name != f.Name || back.Maker != f.Maker ||
      back.Memo != f.Memo) {
    std::abort();
  }
  return 0;
}
