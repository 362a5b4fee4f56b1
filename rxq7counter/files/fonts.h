// The catalogue of installed font families for overlay texts: the English family name a page
// uses in its styles and, where the font carries one, its Japanese family name for display.
//
// Only the naming tables are read. A font file is outside input: every offset, length and count
// in it is checked against the file, and the reader keeps just the regions it read (offset table,
// table directory, naming table), never a buffer as large as the file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "base/result.h"
#include "engine/clock.h"

namespace kvr {

// One family. Ja is left out of JSON when empty.
struct FontInfo {
  std::string Family;
  std::string Ja;
  bool operator==(const FontInfo&) const = default;
};
void to_json(nlohmann::ordered_json& j, const FontInfo& f);

// A sparse picture of a font file: its size and the byte regions that were read, at their file
// offsets. Bytes inside the file that were not read read as zero.
class FontImage {
 public:
  FontImage() = default;
  // An image holding every byte (used for in-memory parsing).
  explicit FontImage(std::string_view whole);

  uint64_t size() const { return size_; }
  void setSize(uint64_t n) { size_ = n; }
  // Stores bytes read at off; overlapping or touching regions are joined.
  void put(uint64_t off, std::string_view bytes);
  // True when [off, off+n) is entirely stored already.
  bool covers(uint64_t off, uint64_t n) const;
  // Copies [off, off+n) into out (unread bytes zero); false when the range ends beyond size().
  bool copy(uint64_t off, uint64_t n, std::string& out) const;
  // Bytes held in memory.
  size_t storedBytes() const;

 private:
  uint64_t size_ = 0;
  std::map<uint64_t, std::string> regions_;  // start -> bytes; disjoint, never touching
};

// Reads `n` bytes at `off` into dst; false when they cannot all be read.
using FontReadAt = std::function<bool(uint64_t off, size_t n, char* dst)>;

// The largest font file the catalogue reads (1 GiB); larger files are refused.
inline constexpr uint64_t kMaxFontFile = 1ull << 30;
// At most this many members of a collection are read.
inline constexpr uint32_t kMaxCollectionFonts = 64;
// A naming table is read up to this many bytes: its records and strings cannot reach further
// (count and offsets are 16-bit), so the cut loses nothing.
inline constexpr uint64_t kMaxNameRead = 1u << 20;
// All regions of one file together stay below this budget; members past it are not read.
inline constexpr size_t kMaxImageBytes = 16u << 20;

// The regions of a font file that naming needs, read through `readAt` from a file of `size`
// bytes. Errors: size below 12 or above kMaxFontFile, the first 12 bytes or a collection's
// offset list unreadable.
Result<FontImage> readFontHeadersFrom(uint64_t size, const FontReadAt& readAt);
// The same for a file on disk (only regular files are read).
Result<FontImage> readFontHeaders(const std::string& path);

// The families named by a font image: one for a single font, one per readable member of a
// collection ("ttcf", at most 64 members; duplicates are left for the catalogue to merge).
std::vector<FontInfo> parseFontFamilies(const FontImage& img);
// The family of the font whose offset table starts at `off`; false when it has no usable name.
bool parseFontAt(const FontImage& img, uint64_t off, FontInfo& out);

// The first non-empty text, or "".
std::string firstNonEmpty(std::initializer_list<std::string_view> texts);

// True for names ending (case-insensitive) in .ttf, .otf, .ttc or .otc.
bool isFontFileName(std::string_view name);

// The folders the catalogue walks: the four macOS font folders, or on other systems the usual
// fontconfig folders (/usr/share/fonts, /usr/local/share/fonts, ~/.local/share/fonts, ~/.fonts).
std::vector<std::string> fontDirs();

// One uncached scan of the folders: families merged by lower-cased name (the first Japanese name
// found wins), hidden ones ("." or "@" first) dropped, those with a Japanese name first, each
// group sorted by its lower-cased display name.
std::vector<FontInfo> scanFonts(const std::vector<std::string>& dirs);

// The catalogue cache: the last scan and when it was made, reused for 10 minutes. Callers that
// arrive during a scan wait for it and receive its list.
class FontCatalogue {
 public:
  static constexpr int64_t kMaxAgeMs = 600000;
  FontCatalogue(std::function<std::vector<std::string>()> dirs, Clock clock);
  std::vector<FontInfo> get();

 private:
  // Held for the whole of a scan, so callers arriving meanwhile wait for its list.
  Mutex mu_;
  std::function<std::vector<std::string>()> dirs_;
  Clock clock_;
  bool have_ GUARDED_BY(mu_) = false;
  int64_t builtAt_ GUARDED_BY(mu_) = 0;
  std::vector<FontInfo> list_ GUARDED_BY(mu_);
};

// The catalogue of this computer's fonts (a process-wide FontCatalogue over fontDirs() and the
// wall clock). Never fails: unreadable folders and files are skipped.
std::vector<FontInfo> SystemFonts();

}  // namespace kvr
