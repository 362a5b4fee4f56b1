// The pictures of a preset on their way between installations: an exported preset carries the
// pictures its payout classes show (below the images folder) as data URLs, and an import puts
// them back into the images folder without ever replacing a different picture of the same name.
// Files only: nothing here takes the application lock.
//
//   f.Images = embedPictures(imagesDir, f.Settings);             // export
//   auto moved = restorePictures(imagesDir, f.Images, nowMs);    // import ...
//   repointPictures(f.Settings, moved);                          // ... and follow renamed files
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "files/presets.h"

namespace kvr {

inline constexpr size_t kMaxPictureBytes = 1048576;  // larger pictures travel neither way
inline constexpr size_t kMaxImportBytes = 12582912;  // the most of an imported file that is read
inline constexpr std::string_view kImgPrefix = "/img/";

using PictureMap = std::map<std::string, std::string>;

// path below the images folder → "data:<type>;base64,<bytes>" for every distinct payout picture
// below "/img/" that is a readable image of at most 1 MiB, in class order, as long as the entries
// fit in budget bytes of the encoded file (so an exported file never outgrows what an import
// reads; pictures left out keep their addresses). Built-in icons are not embedded.
PictureMap embedPictures(const std::string& imagesDir, const MachinePreset& p,
                         size_t budget = SIZE_MAX);

// The room left for embedded pictures in an exported file of this preset.
size_t pictureBudget(const MachineFile& f);

// Writes the pictures of an imported file into the images folder (or the sub-folder their path
// names, when that is an acceptable folder path). A name already taken by a different picture
// gets "_" + hhmmss (local time of nowMs) before its extension. Entries whose name, type, data URL
// or size is not acceptable, that cannot be written, or whose folder a link leads out of the data
// folder (the one holding imagesDir), are skipped. Returns old address → new
// address for every picture written or found identical.
PictureMap restorePictures(const std::string& imagesDir, const PictureMap& images, int64_t nowMs);

// Points every payout picture that was restored under another address at its new one.
void repointPictures(MachinePreset& p, const PictureMap& moved);

// The Content-Disposition of an exported preset: a plain "machine.json" and the UTF-8 name
// "KVR機種_<maker>_<name>.json".
std::string exportDisposition(std::string_view key);

}  // namespace kvr
