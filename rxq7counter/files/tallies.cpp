/*
 * Lists, deletes and renames the JSON files of one folder, where a title is the file name without
 * its suffix. Each call works straight on the file system, and the only thing kept between calls
 * is the case-mapping locale. savePath joins folder and title as they are, so a title must be
 * cleaned before it gets there; renameSave cleans both of its own. When the new title is already
 * occupied, sameIgnoringCase helps it tell a mere change of case from a clash.
 */
#include "files/tallies.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include "base/file_error.h"
#include "base/names.h"
#include "base/timetext.h"
#include "base/utf8.h"

namespace kvr::tallies {

namespace {

constexpr std::string_view kSuffix = ".json";

bool endsWithJson(std::string_view n) {
  return n.size() >= kSuffix.size() && n.substr(n.size() - kSuffix.size()) == kSuffix;
}

// A UTF-8 character-type locale for case mapping beyond ASCII, made once (it never changes);
// null when the system has none, and then only ASCII letters are folded.
locale_t caseLocale() {
  // A local static is initialised once even if several threads arrive together. The second name
  // serves systems that lack the first.
  static const locale_t loc = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

char32_t fold(char32_t c) {
  // ASCII needs no locale, so 'D' (68) becomes 'd' (100) on every system.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t loc = caseLocale();
  if (!loc || c > 0x10FFFF) return c;
  // Upper then lower maps the variant forms (final sigma, the Kelvin sign) onto one letter.
  wint_t u = ::towupper_l(static_cast<wint_t>(c), loc);
  return static_cast<char32_t>(::towlower_l(u, loc));
}

// lstat does not follow links, so a dangling link also counts as an existing file.
bool exists(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

}  // namespace

void to_json(nlohmann::ordered_json& j, const fi& f) {
  j = nlohmann::ordered_json{{"name", f.Name}, {"time", f.Time}, {"size", f.Size}};
}

std::string savePath(const std::string& savesDir, const std::string& title) {
  return savesDir + "/" + title + std::string(kSuffix);
}

std::vector<fi> listSaves(const std::string& savesDir) {
  std::vector<fi> out;
  DIR* d = ::opendir(savesDir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (!endsWithJson(n)) continue;
    struct stat st {};
    std::string path = savesDir + "/" + std::string(n);
    // stat follows links: a link to a file is listed with its target's size and time, and a
    // dangling one is skipped.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    fi f;
    f.Name = std::string(n.substr(0, n.size() - kSuffix.size()));
#if defined(__APPLE__)
    f.mtimeNs = static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    f.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    f.Time = localTimeText(f.mtimeNs / 1000000, TimeFmt::DateTimeMin);
    f.Size = static_cast<int64_t>(st.st_size);
    out.push_back(std::move(f));
  }
  ::closedir(d);
  // The fixed-width time text sorts by date as plain text; the nanoseconds only decide within one
  // minute.
  std::sort(out.begin(), out.end(), [](const fi& a, const fi& b) {
    if (a.Time != b.Time) return a.Time > b.Time;
    return a.mtimeNs > b.mtimeNs;
  });
  return out;
}

std::string deleteSave(const std::string& savesDir, const std::string& title) {
  std::string path = savePath(savesDir, title);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return "";
  return std::string(kCannotDelete) + errnoReason(errno);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  // Each text has its own index because matching letters can differ in length: the Kelvin sign
  // takes three bytes, the k it folds to takes one.
  while (i < a.size() && j < b.size()) {
    size_t la = 1, lb = 1;
    char32_t ca = utf8::decode(a, i, la), cb = utf8::decode(b, j, lb);
    if (fold(ca) != fold(cb)) return false;
    i += la;
    j += lb;
  }
  // Both must be used up: "Day" against "Day1" leaves the loop at 3 and 3 with a byte of b left,
  // so they differ.
  return i == a.size() && j == b.size();
}

Result<std::string> renameSave(const std::string& savesDir, std::string_view from,
                               std::string_view to) {
  using R = Result<std::string>;
  std::string oldT = cleanName(from);
  std::string newT = cleanName(utf8::trimSpace(to));
  if (oldT.empty() || newT.empty()) return R::fail(std::string(kNeedTitle));
  std::string oldP = savePath(savesDir, oldT), newP = savePath(savesDir, newT);
  struct stat src {}, dst {};
  if (!exists(oldP, src) || S_ISDIR(src.st_mode)) return R::fail(std::string(kNoSource));
  R ok;
  ok.value = newT;
  // Answered before the target is looked up, since that would find the source itself.
  if (oldT == newT) return ok;
  if (exists(newP, dst)) {
    // On a volume that ignores case, "day1" finds "Day1" itself: then only the case changes.
    bool sameFile = dst.st_dev == src.st_dev && dst.st_ino == src.st_ino;
    if (!(sameFile && sameIgnoringCase(oldT, newT))) {
      return R::fail(std::string(kTitleTaken) + newT);
    }
  }
  // rename replaces an existing target without asking, so the check above must come first.
  if (::rename(oldP.c_str(), newP.c_str()) != 0) {
    return R::fail(std::string(kCannotRename) + errnoReason(errno));
  }
  return ok;
}

}  // namespace kvr::tallies
