#include "files/preset_pictures.h"

#include <sys/stat.h>

#include "base/atomicfile.h"
#include "base/names.h"
#include "base/timetext.h"
#include "files/assets.h"
#include "rxq7auth/crypto.h"

namespace kvr {

namespace {

std::string dataURLPrefix(std::string_view type) {
  return "data:" + std::string(type) + ";base64,";
}

// The largest Base64 text that can still decode to at most kMaxPictureBytes.
constexpr size_t kMaxPictureBase64 = (kMaxPictureBytes + 2) / 3 * 4;

// What one entry of "images" adds to the encoded file besides its two texts: indentation, quotes,
// the colon, the comma and the line break, with room to spare.
constexpr size_t kEntryOverhead = 16;

}  // namespace

size_t pictureBudget(const MachineFile& f) {
  MachineFile bare = f;
  bare.Images.clear();
  // The "images" key and its braces, with room to spare.
  size_t used = encodeMachineFile(bare).size() + 64;
  return used >= kMaxImportBytes ? 0 : kMaxImportBytes - used;
}

PictureMap embedPictures(const std::string& imagesDir, const MachinePreset& p, size_t budget) {
  PictureMap out;
  size_t used = 0;
  for (const auto& addr : p.PayoutImg) {
    if (!addr.starts_with(kImgPrefix) || !safeImgPath(addr)) continue;
    std::string rel = addr.substr(kImgPrefix.size());
    if (out.count(rel)) continue;
    std::string_view type = assets::imageType(rel);
    if (type.empty()) continue;
    std::string err;
    std::string bytes = readFile(imagesDir + "/" + rel, err, kMaxPictureBytes);
    if (!err.empty()) continue;
    std::string url = dataURLPrefix(type) + base64Encode(asBytes(bytes));
    // Names are escaped by the encoder at most sixfold (\u00xx); count them that way.
    size_t cost = url.size() + rel.size() * 6 + kEntryOverhead;
    if (cost > budget - used) continue;
    used += cost;
    out[rel] = std::move(url);
  }
  return out;
}

PictureMap restorePictures(const std::string& imagesDir, const PictureMap& images, int64_t nowMs) {
  PictureMap moved;
  for (const auto& [path, url] : images) {
    std::string sub;
    std::string_view last = path;
    if (size_t slash = path.rfind('/'); slash != std::string::npos) {
      last = std::string_view(path).substr(slash + 1);
      if (slash > 0) {
        std::string cand = path.substr(0, slash);
        if (safeSubDir(cand) == cand && cand != "/") sub = cand;
      }
    }
    std::string name = uploadName(last);
    if (name.empty()) continue;
    std::string_view type = assets::imageType(name);
    if (type.empty()) continue;
    const std::string prefix = dataURLPrefix(type);
    if (!url.starts_with(prefix) || url.size() - prefix.size() > kMaxPictureBase64) continue;
    Bytes data;
    if (!base64Decode(std::string_view(url).substr(prefix.size()), data)) continue;
    if (data.size() > kMaxPictureBytes) continue;
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());

    const std::string folder = sub.empty() ? imagesDir : imagesDir + "/" + sub;
    struct stat st {};
    bool same = false;
    if (::lstat((folder + "/" + name).c_str(), &st) == 0) {
      std::string err;
      std::string have = readFile(folder + "/" + name, err, kMaxPictureBytes);
      same = err.empty() && have == bytes;
      if (!same) {
        // A different picture already has this name: keep it and store ours beside it.
        std::string ext = assets::lowerExt(name);
        std::string stem = name;
        if (!ext.empty() && stem.ends_with(ext)) stem.resize(stem.size() - ext.size());
        name = stem + "_" + localTimeText(nowMs, TimeFmt::Hms6) + ext;
      }
    }
    const std::string newAddr = std::string(kImgPrefix) + (sub.empty() ? "" : sub + "/") + name;
    // A name the pages could not address (hidden, too deep) would only leave a stray file behind.
    if (!safeImgPath(newAddr)) continue;
    if (!same) {
      // Checked before any folder is made: a link on the way would have them made elsewhere.
      if (!assets::writableInside(assets::parentDir(imagesDir), folder).empty()) continue;
      assets::ensureDir(folder);
      if (!writeFileAtomic(folder + "/" + name, bytes).empty()) continue;
    }
    moved[std::string(kImgPrefix) + path] = newAddr;
  }
  return moved;
}

void repointPictures(MachinePreset& p, const PictureMap& moved) {
  for (auto& addr : p.PayoutImg) {
    if (auto it = moved.find(addr); it != moved.end()) addr = it->second;
  }
}

std::string exportDisposition(std::string_view key) {
  std::string fileName = "KVR機種_";
  std::string_view rest = key;
  while (!rest.empty()) {
    if (rest.starts_with(kKeySep)) {
      fileName += '_';
      rest.remove_prefix(kKeySep.size());
    } else {
      fileName += rest.front();
      rest.remove_prefix(1);
    }
  }
  fileName += ".json";
  return "attachment; filename=\"machine.json\"; filename*=UTF-8''" + urlPathEscape(fileName);
}

}  // namespace kvr
