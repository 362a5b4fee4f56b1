/*
 * Finds installed font files and reports their family names, with a Japanese name where one
 * exists. Each file goes through two steps: a reader copies just the header, table directory and
 * naming table into a sparse FontImage, then a parser takes the names from that image. Both steps
 * must walk the same offsets and limits, because the parser sees zeros wherever the reader stored
 * nothing. scanFonts merges the results of all folders into one sorted list, and FontCatalogue
 * keeps that list for a limited time behind a mutex.
 */
#include "files/fonts.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/atomicfile.h"
#include "base/timetext.h"
#include "base/utf8.h"

namespace kvr {

namespace fs = std::filesystem;

void to_json(nlohmann::ordered_json& j, const FontInfo& f) {
  j = nlohmann::ordered_json::object();
  j["family"] = f.Family;
  // The key is left out altogether when there is no separate Japanese name, so a consumer has to
  // expect it missing.
  if (!f.Ja.empty()) j["ja"] = f.Ja;
}

// ---- FontImage ----

FontImage::FontImage(std::string_view whole) : size_(whole.size()) {
  if (!whole.empty()) regions_.emplace(0, std::string(whole));
}

// Keeps the stored regions disjoint and never adjacent, which covers relies on. With [0, 12)
// stored, putting 32 bytes at 12 leaves the single region [0, 44).
void FontImage::put(uint64_t off, std::string_view bytes) {
  if (bytes.empty()) return;
  uint64_t start = off, end = off + bytes.size();
  // Every stored region that overlaps or touches [start, end) is joined into one.
  auto first = regions_.upper_bound(start);
  if (first != regions_.begin()) {
    auto prev = std::prev(first);
    // Equality counts as touching, so a region ending exactly at the new start is joined too.
    if (prev->first + prev->second.size() >= start) first = prev;
  }
  auto last = first;
  while (last != regions_.end() && last->first <= end) ++last;
  if (first == last) {
    regions_.emplace(start, std::string(bytes));
    return;
  }
  uint64_t mStart = std::min(start, first->first);
  uint64_t mEnd = end;
  // An old region may reach beyond the new bytes, so the merged end is the furthest end found
  // among them.
  for (auto it = first; it != last; ++it) mEnd = std::max<uint64_t>(mEnd, it->first + it->second.size());
  std::string merged(mEnd - mStart, '\0');
  for (auto it = first; it != last; ++it) {
    std::memcpy(merged.data() + (it->first - mStart), it->second.data(), it->second.size());
  }
  // The new bytes are copied last and therefore win where they overlap stored ones.
  std::memcpy(merged.data() + (start - mStart), bytes.data(), bytes.size());
  regions_.erase(first, last);
  regions_.emplace(mStart, std::move(merged));
}

// One lookup is enough: touching regions are merged on entry, so a fully held range lies within
// the last region that starts at or before it.
bool FontImage::covers(uint64_t off, uint64_t n) const {
  auto it = regions_.upper_bound(off);
  if (it == regions_.begin()) return false;
  --it;
  return off - it->first + n <= it->second.size();
}

// Fails only when the range leaves the file. Bytes inside the file that no region holds come back
// as zeros, so success does not mean that the data was read.
bool FontImage::copy(uint64_t off, uint64_t n, std::string& out) const {
  // Comparing n with the space left avoids computing off + n, which could wrap around for large
  // values.
  if (off > size_ || n > size_ - off) return false;
  out.assign(n, '\0');
  if (n == 0) return true;
  uint64_t end = off + n;
  auto it = regions_.upper_bound(off);
  // The region before may begin ahead of the range and still reach into it; if it ends too early,
  // the empty overlap below skips it.
  if (it != regions_.begin()) --it;
  for (; it != regions_.end() && it->first < end; ++it) {
    uint64_t rs = it->first, re = rs + it->second.size();
    uint64_t s = std::max(rs, off), e = std::min(re, end);
    if (s >= e) continue;
    std::memcpy(out.data() + (s - off), it->second.data() + (s - rs), e - s);
  }
  return true;
}

size_t FontImage::storedBytes() const {
  size_t n = 0;
  for (const auto& [off, bytes] : regions_) n += bytes.size();
  return n;
}

// ---- reading ----

namespace {

// The casts to unsigned char stop bytes from 0x80 up from being sign-extended where char is
// signed. The caller must make sure that both bytes exist.
uint16_t be16(std::string_view b, size_t at) {
  return static_cast<uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

uint32_t be32(std::string_view b, size_t at) {
  return (static_cast<uint32_t>(be16(b, at)) << 16) | be16(b, at + 2);
}

bool isCollection(std::string_view head) { return head.substr(0, 4) == "ttcf"; }

struct TableRef {
  uint32_t off = 0;
  uint32_t len = 0;
};

}  // namespace

// A file that is too small, too large or has an unreadable header fails as a whole. After that, a
// damaged font is merely skipped, so one bad member does not cost a collection its other fonts.
// The callback must fill all n bytes or return false.
Result<FontImage> readFontHeadersFrom(uint64_t size, const FontReadAt& readAt) {
  if (size < 12) return Result<FontImage>::fail("font file too small");
  if (size > kMaxFontFile) return Result<FontImage>::fail("font file too large");
  Result<FontImage> res;
  FontImage& img = res.value;
  img.setSize(size);
  // A region is read only when it is non-empty and ends within the file; regions already held
  // are not read again, and the whole image stays within its budget.
  auto region = [&](uint64_t off, uint64_t n) {
    if (n == 0 || off > size || n > size - off) return false;
    if (img.covers(off, n)) return true;
    // The budget counts the full n even where part of it is already stored, so the check errs
    // towards refusing.
    if (img.storedBytes() + n > kMaxImageBytes) return false;
    std::string buf(n, '\0');
    if (!readAt(off, n, buf.data())) return false;
    img.put(off, buf);
    return true;
  };
  std::string head, tmp;
  if (!region(0, 12) || !img.copy(0, 12, head)) return Result<FontImage>::fail("cannot read font header");
  std::vector<uint64_t> offsets;
  if (isCollection(head)) {
    // The count comes from the file, so it is capped before it sizes a read.
    uint32_t n = std::min(be32(head, 8), kMaxCollectionFonts);
    if (n > 0) {
      if (!region(12, 4ull * n) || !img.copy(12, 4ull * n, tmp)) {
        return Result<FontImage>::fail("cannot read collection offsets");
      }
      for (uint32_t i = 0; i < n; i++) offsets.push_back(be32(tmp, 4 * i));
    }
  } else {
    offsets.push_back(0);
  }
  for (uint64_t o : offsets) {
    if (!region(o, 12) || !img.copy(o, 12, tmp)) continue;
    // The table count has 16 bits, which limits the directory to 65535 * 16 = 1048560 bytes.
    uint64_t dirLen = 16ull * be16(tmp, 4);
    if (!region(o + 12, dirLen)) continue;
    std::string dir;
    img.copy(o + 12, dirLen, dir);
    // The parser uses the last "name" record of the directory; only that table is read, and
    // only when it lies within the file (else the parser refuses it anyway).
    TableRef name;
    for (uint64_t r = 0; r + 16 <= dir.size(); r += 16) {
      if (std::string_view(dir).substr(r, 4) == "name") name = {be32(dir, r + 8), be32(dir, r + 12)};
    }
    // The sum is made in 64 bits; in 32 bits a large offset plus length could wrap to a small
    // number and pass.
    if (name.off != 0 && name.len != 0 && uint64_t{name.off} + name.len <= size) {
      // The result is ignored on purpose of the flow here: a font whose table was not stored reads
      // as zeros later, giving a name count of 0 and so no family.
      region(name.off, std::min<uint64_t>(name.len, kMaxNameRead));
    }
  }
  return res;
}

Result<FontImage> readFontHeaders(const std::string& path) {
  // Only regular files are read, so a FIFO or device placed among fonts cannot stall the scan.
  struct stat st {};
  std::string err;
  int fd = openRegularFile(path, st, err);
  if (fd < 0) return Result<FontImage>::fail(err);
  // pread may deliver less than asked, so the loop goes on until n bytes have arrived. A result of
  // 0 means the file ended sooner than its recorded size and counts as a failure.
  auto readAt = [fd](uint64_t off, size_t n, char* dst) {
    while (n > 0) {
      ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(off));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      dst += got;
      off += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  };
  auto res = readFontHeadersFrom(static_cast<uint64_t>(st.st_size), readAt);
  ::close(fd);
  return res;
}

// ---- naming table ----

namespace {

// UTF-16 big-endian; pairs are combined, unpaired halves become U+FFFD, an odd last byte is
// ignored. NUL characters are dropped here.
std::string fromUtf16BE(std::string_view b) {
  std::string out;
  size_t units = b.size() / 2;
  for (size_t i = 0; i < units; i++) {
    char32_t u = be16(b, 2 * i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      char32_t lo = be16(b, 2 * (i + 1));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The extra step of i passes over the second half.
        utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i++;
        continue;
      }
    }
    // Only the unpaired half is replaced; the unit after it is examined on its own in the next
    // round.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    if (u != 0) utf8::append(out, u);
  }
  return out;
}

// Single-byte names are taken byte for byte; what is not valid UTF-8 becomes U+FFFD so that
// every name the catalogue holds is proper text. NUL characters are dropped.
std::string fromBytes(std::string_view b) {
  std::string out;
  for (size_t i = 0; i < b.size();) {
    size_t len;
    char32_t c = utf8::decode(b, i, len);
    if (c == 0xFFFD && len == 1) {  // an invalid byte (a real U+FFFD is three bytes long)
      utf8::append(out, 0xFFFD);
    } else if (c != 0) {
      out.append(b.substr(i, len));
    }
    i += len;
  }
  return out;
}

enum : uint16_t { kPlatUnicode = 0, kPlatMac = 1, kPlatWindows = 3 };
enum : uint16_t { kNameFamily = 1, kNameTypoFamily = 16 };
enum : uint16_t { kLangJapanese = 0x0411, kLangEnglishUS = 0x0409 };

}  // namespace

std::string firstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (auto t : texts) {
    if (!t.empty()) return std::string(t);
  }
  return "";
}

// Reads the names of the font whose offset table starts at o. It returns false and leaves out
// untouched when the tables do not fit the file or no usable family name is found.
bool parseFontAt(const FontImage& img, uint64_t o, FontInfo& out) {
  const uint64_t size = img.size();
  std::string head;
  if (!img.copy(o, 12, head)) return false;
  uint64_t dirLen = 16ull * be16(head, 4);
  std::string dir;
  if (!img.copy(o + 12, dirLen, dir)) return false;  // some record lies beyond the image
  TableRef name;
  for (uint64_t r = 0; r + 16 <= dir.size(); r += 16) {
    // There is no break, so the last matching record wins, the same choice the reader made when it
    // decided which table to store.
    if (std::string_view(dir).substr(r, 4) == "name") name = {be32(dir, r + 8), be32(dir, r + 12)};
  }
  if (name.off == 0) return false;
  if (size < uint64_t{name.off} + 6 || size < uint64_t{name.off} + name.len) return false;
  std::string nameHead, tbl;
  img.copy(name.off, 6, nameHead);
  img.copy(name.off, std::min<uint64_t>(name.len, kMaxNameRead), tbl);
  const uint64_t tblLen = name.len;
  const uint16_t count = be16(nameHead, 2);
  const uint64_t storage = be16(nameHead, 4);

  std::string jaTypo, jaFam, enTypo, enFam, other;
  // Records are bounded by the declared table length and by the part actually copied. A count
  // larger than the table can hold thus ends the loop early instead of reading past it.
  for (uint64_t i = 0; i < count && 6 + 12 * i + 12 <= tblLen && 6 + 12 * i + 12 <= tbl.size(); i++) {
    const size_t r = 6 + 12 * i;
    const uint16_t plat = be16(tbl, r), enc = be16(tbl, r + 2), lang = be16(tbl, r + 4);
    const uint16_t id = be16(tbl, r + 6), len = be16(tbl, r + 8), off = be16(tbl, r + 10);
    if (id != kNameFamily && id != kNameTypoFamily) continue;
    // String offsets count from the storage area, which itself is counted from the start of the
    // naming table. A string that leaves the table drops only its own record.
    const uint64_t start = storage + off;
    if (start + len > tblLen || start + len > tbl.size()) continue;
    std::string_view raw = std::string_view(tbl).substr(start, len);
    std::string text;
    if ((plat == kPlatWindows && (enc == 1 || enc == 10)) || plat == kPlatUnicode) {
      text = fromUtf16BE(raw);
    } else if (plat == kPlatMac && enc == 0) {
      text = fromBytes(raw);
    } else {
      continue;
    }
    text = utf8::trimSpace(text);
    if (text.empty()) continue;
    const bool ja = plat == kPlatWindows && lang == kLangJapanese;
    // Names of the Unicode platform are treated as English whatever their language field says.
    const bool en = (plat == kPlatWindows && lang == kLangEnglishUS) || (plat == kPlatMac && lang == 0) ||
                    plat == kPlatUnicode;
    // In the four preferred slots a later record replaces an earlier one. The fallback for other
    // languages keeps the first it meets and takes only name id 1.
    if (ja && id == kNameTypoFamily) {
      jaTypo = std::move(text);
    } else if (ja && id == kNameFamily) {
      jaFam = std::move(text);
    } else if (en && id == kNameTypoFamily) {
      enTypo = std::move(text);
    } else if (en && id == kNameFamily) {
      enFam = std::move(text);
    } else if (id == kNameFamily && other.empty()) {
      other = std::move(text);
    }
  }
  FontInfo f;
  // English names come first and Japanese ones last, so a font with only Japanese names still gets
  // a family. In that case both fields would be equal and the Japanese one is cleared below.
  f.Family = firstNonEmpty({enTypo, enFam, other, jaTypo, jaFam});
  if (f.Family.empty()) return false;
  f.Ja = firstNonEmpty({jaTypo, jaFam});
  if (f.Ja == f.Family) f.Ja.clear();
  out = std::move(f);
  return true;
}

std::vector<FontInfo> parseFontFamilies(const FontImage& img) {
  std::vector<FontInfo> out;
  std::string head, tmp;
  if (!img.copy(0, 12, head)) return out;
  FontInfo f;
  if (isCollection(head)) {
    const uint32_t n = be32(head, 8);
    // The offset of entry i occupies the bytes from 12 + 4 * i to 16 + 4 * i, so the last test
    // stops the loop at the end of the file, even if the stated count is higher.
    for (uint32_t i = 0; i < n && i < kMaxCollectionFonts && 16 + 4ull * i <= img.size(); i++) {
      img.copy(12 + 4ull * i, 4, tmp);
      if (parseFontAt(img, be32(tmp, 0), f)) out.push_back(f);
    }
  } else if (parseFontAt(img, 0, f)) {
    out.push_back(f);
  }
  return out;
}

// ---- the catalogue ----

bool isFontFileName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  // tolower is undefined for negative values other than EOF, hence the cast; non-ASCII file names
  // can contain such bytes.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

namespace {

std::string homeDir() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // A missing user entry also returns 0 and is told apart only by the null result. The found
  // strings point into buf, so the path is copied into the returned string while buf still exists.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "";
}

// Lower case for the catalogue's keys and order: ASCII, Latin-1 capitals and full-width Latin
// capitals (the ones that occur in font names).
std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len;
    char32_t c = utf8::decode(s, i, len);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
    } else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0xFF21 && c <= 0xFF3A)) {
      utf8::append(out, c + 0x20);
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

// Font files below dir in name order; entries that cannot be read are skipped, links to folders
// are not followed (no cycles), depth is bounded.
void collectFontFiles(const fs::path& dir, int depth, std::vector<fs::path>& out) {
  if (depth > 32) return;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  // Directory order depends on the file system. Sorting makes the scan repeatable, which matters
  // because scanFonts lets the first file naming a family win.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    std::error_code sec;
    // symlink_status describes the link itself, so a linked folder is not entered. The
    // regular-file test further down does follow links, so a link to a font file is still
    // accepted.
    auto st = e.symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      collectFontFiles(e.path(), depth + 1, out);
    } else if (isFontFileName(e.path().filename().string()) && e.is_regular_file(sec) && !sec) {
      out.push_back(e.path());
    }
  }
}

}  // namespace

// The order of the folders counts: a family found in an earlier one keeps its spelling over later
// finds.
std::vector<std::string> fontDirs() {
  const std::string home = homeDir();
  std::vector<std::string> dirs;
#ifdef __APPLE__
  dirs = {"/System/Library/Fonts", "/System/Library/Fonts/Supplemental", "/Library/Fonts"};
  if (!home.empty()) dirs.push_back(home + "/Library/Fonts");
#else
  dirs = {"/usr/share/fonts", "/usr/local/share/fonts"};
  if (!home.empty()) {
    dirs.push_back(home + "/.local/share/fonts");
    dirs.push_back(home + "/.fonts");
  }
#endif
  return dirs;
}

std::vector<FontInfo> scanFonts(const std::vector<std::string>& dirs) {
  std::map<std::string, FontInfo> byKey;
  for (const auto& d : dirs) {
    std::vector<fs::path> files;
    collectFontFiles(d, 0, files);
    for (const auto& p : files) {
      auto img = readFontHeaders(p.string());
      if (!img.ok()) continue;
      for (auto& f : parseFontFamilies(img.value)) {
        // Families differing only in letter case share a key, and the first spelling stays. Later
        // files, such as other weights of the family, can only supply a Japanese name that is
        // still missing.
        auto [it, added] = byKey.try_emplace(lowerText(f.Family), f);
        if (!added && it->second.Ja.empty()) it->second.Ja = f.Ja;
      }
    }
  }
  struct Entry {
    std::string key;  // lower-cased Japanese name, or lower-cased family
    FontInfo f;
  };
  std::vector<Entry> list;
  for (auto& [key, f] : byKey) {
    // Indexing the first byte needs a non-empty family, which parseFontAt guarantees.
    if (f.Family[0] == '.' || f.Family[0] == '@') continue;
    // The key is worked out before f is moved, since the elements of a braced list are evaluated
    // from left to right.
    list.push_back({f.Ja.empty() ? key : lowerText(f.Ja), std::move(f)});
  }
  // Entries with a Japanese name come before those without; within each group the lower-cased key
  // decides. Equal keys keep the order of the map, that is, by family.
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    bool ja = !a.f.Ja.empty(), jb = !b.f.Ja.empty();
    if (ja != jb) return ja;
    return a.key < b.key;
  });
  std::vector<FontInfo> out;
  out.reserve(list.size());
  for (auto& e : list) out.push_back(std::move(e.f));
  return out;
}

FontCatalogue::FontCatalogue(std::function<std::vector<std::string>()> dirs, Clock clock)
    : dirs_(std::move(dirs)), clock_(std::move(clock)) {}

// The mutex is held during the scan, so callers arriving meanwhile wait and then get the fresh
// list instead of scanning again. Each receives its own copy.
std::vector<FontInfo> FontCatalogue::get() {
  MutexLock lk(mu_);
  const int64_t now = clock_();
  const int64_t age = now - builtAt_;
  // A clock that went backwards counts as stale rather than fresh for ever.
  if (have_ && age >= 0 && age < kMaxAgeMs) return list_;
  list_ = scanFonts(dirs_());
  // The age counts from before the scan began, so a slow scan uses up part of the list's lifetime.
  builtAt_ = now;
  have_ = true;
  return list_;
}

std::vector<FontInfo> SystemFonts() {
  // Process-wide cache, guarded by its own mutex; never destroyed (the process ends with _exit).
  static FontCatalogue* cat = new FontCatalogue(fontDirs, wallClockMs);
  return cat->get();
}

}  // namespace kvr
