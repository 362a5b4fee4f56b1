/*
 * Lists asset folders, stores layouts and turns request paths into files or listing pages, working
 * directly on the disk with no state kept between calls. The recursive lists share one walker that
 * collects up to a limit and is sorted afterwards. Requests go through serveTree, which has
 * resolveTree check the path text and look at the disk before a type or a listing is chosen.
 * Writes are guarded separately: writableInside compares link-free paths, and it has to be asked
 * before a folder is created or written to.
 */
#include "files/assets.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/atomicfile.h"
#include "base/file_error.h"
#include "base/names.h"
#include "base/embedded.h"

namespace kvr::assets {

namespace {

struct TypeEnt {
  std::string_view ext, type;
};

constexpr TypeEnt kImageTypes[] = {
    {".png", "image/png"},   {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},   {".webp", "image/webp"}, {".svg", "image/svg+xml"},
};

constexpr TypeEnt kAudioTypes[] = {
    {".mp3", "audio/mpeg"}, {".m4a", "audio/mp4"}, {".ogg", "audio/ogg"},
    {".wav", "audio/wav"},  {".aac", "audio/aac"}, {".flac", "audio/flac"},
};

// The result views a string literal of the table, so it stays valid after the local ext is gone.
// An empty result means the extension is not in the table.
std::string_view typeIn(std::span<const TypeEnt> table, std::string_view name) {
  std::string ext = lowerExt(name);
  for (const auto& t : table) {
    if (t.ext == ext) return t.type;
  }
  return "";
}

// The names in a folder, sorted by byte order; "." and ".." left out. False when unreadable.
bool readNames(const std::string& dir, std::vector<std::string>& out) {
  out.clear();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    out.emplace_back(n);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return true;
}

enum class Kind { Missing, Dir, Other };

// The kind of an entry without following a symbolic link: a linked folder is not walked into.
Kind entryKind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Kind::Missing;
  return S_ISDIR(st.st_mode) ? Kind::Dir : Kind::Other;
}

// One walk's options and its result. With wantFiles set, accept must be set too, because dir()
// calls it without a null check; a walk for folders never reaches that call.
struct Walk {
  bool skipHidden = true;
  bool wantFiles = true;
  NameFilter accept = nullptr;
  size_t limit = 0;
  std::vector<std::string> out;

  bool full() const { return out.size() >= limit; }

  // Adds matches below abs to out, with rel as the path so far ("" at the top). The limit cuts in
  // walk order, before the caller sorts, so it decides which entries are kept and not just how
  // many.
  void dir(const std::string& abs, const std::string& rel, int depth) {
    // A bound on nesting keeps a hostile tree from exhausting the stack.
    if (depth > 64) return;
    std::vector<std::string> names;
    if (!readNames(abs, names)) return;
    for (const auto& n : names) {
      if (full()) return;
      if (skipHidden && n.front() == '.') continue;
      std::string childAbs = abs + "/" + n;
      std::string childRel = rel.empty() ? n : rel + "/" + n;
      Kind k = entryKind(childAbs);
      // An entry can disappear between reading the folder and looking at it; it is then skipped.
      if (k == Kind::Missing) continue;
      if (k == Kind::Dir) {
        // Three slashes mean four levels: "a/b/c/d" is listed and "a/b/c/d/e" is not. A path that
        // safeSubDir would alter is left out as well. Neither test stops the descent below.
        if (!wantFiles && std::count(childRel.begin(), childRel.end(), '/') <=
                              static_cast<long>(kMaxDirDepthSlashes) &&
            safeSubDir(childRel) == childRel) {
          out.push_back(childRel);
          if (full()) return;
        }
        dir(childAbs, childRel, depth + 1);
      } else if (wantFiles && accept(n)) {
        // Whatever is not a real folder gets here, so a symbolic link with an accepted name is
        // listed by its own name.
        out.push_back(childRel);
      }
    }
  }
};

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

// The folder part is cut off first, so "dir.mp3/readme" has no extension although it contains a
// dot. Only the last dot counts: "a.tar.GZ" gives ".gz". Only A to Z are lowered, which leaves
// UTF-8 bytes intact and does not depend on the locale.
std::string lowerExt(std::string_view name) {
  auto slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return ext;
}

std::string_view imageType(std::string_view name) { return typeIn(kImageTypes, name); }
bool isImageName(std::string_view name) { return !imageType(name).empty(); }
bool isAudioName(std::string_view name) { return !typeIn(kAudioTypes, name).empty(); }

std::string_view serveType(std::string_view name) {
  if (auto t = imageType(name); !t.empty()) return t;
  if (auto t = typeIn(kAudioTypes, name); !t.empty()) return t;
  return mediaTypeFor(name);
}

std::vector<std::string> listFiles(const std::string& root, NameFilter accept, size_t limit) {
  Walk w;
  w.accept = accept;
  w.limit = limit;
  w.dir(root, "", 0);
  std::sort(w.out.begin(), w.out.end());
  // A member of a local object is not moved implicitly on return; without std::move the whole list
  // would be copied.
  return std::move(w.out);
}

std::vector<std::string> listDirs(const std::string& root) {
  Walk w;
  w.wantFiles = false;
  w.limit = kMaxListDirs;
  w.dir(root, "", 0);
  std::sort(w.out.begin(), w.out.end());
  return std::move(w.out);
}

std::vector<std::string> listMusic(const std::string& root) {
  Walk w;
  w.skipHidden = false;
  w.accept = isAudioName;
  w.limit = kMaxMusicFiles;
  w.dir(root, "", 0);
  std::sort(w.out.begin(), w.out.end());
  return std::move(w.out);
}

std::vector<std::string> listLayouts(const std::string& layoutsDir) {
  std::vector<std::string> names, out;
  if (!readNames(layoutsDir, names)) return out;
  constexpr std::string_view suffix = ".json";
  for (const auto& n : names) {
    // The size test must come first: for a shorter name the unsigned subtraction would wrap and
    // compare() would throw.
    if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(n.substr(0, n.size() - suffix.size()));
    }
  }
  // Removing the suffix can change the order, so the sorted input is not enough: "a-b.json" sorts
  // before "a.json" because '-' is below '.', but "a" sorts before "a-b".
  std::sort(out.begin(), out.end());
  return out;
}

bool isOneJSONValue(std::string_view bytes) {
  return nlohmann::json::accept(bytes.begin(), bytes.end());
}

std::string layoutPath(const std::string& layoutsDir, const std::string& name) {
  return joinPath(layoutsDir, name + ".json");
}

std::string saveLayout(const std::string& layoutsDir, const std::string& name, std::string_view doc) {
  if (!isOneJSONValue(doc)) return std::string(kBadLayoutJSON);
  return writeFileAtomic(layoutPath(layoutsDir, name), doc);
}

std::string deleteLayout(const std::string& layoutsDir, const std::string& name) {
  std::string path = layoutPath(layoutsDir, name);
  // unlink does not remove folders, so a folder with a layout's file name ends in the error below.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return "";
  return fileErr(FileOp::Remove, path, errno);
}

void installDefaultLayouts(const std::string& layoutsDir) {
  installDefaultLayouts(layoutsDir, embeddedFiles());
}

void installDefaultLayouts(const std::string& layoutsDir, std::span<const EmbeddedFile> files) {
  constexpr std::string_view prefix = "layouts/";
  for (const auto& f : files) {
    if (f.path.substr(0, prefix.size()) != prefix) continue;
    std::string name(f.path.substr(prefix.size()));
    // Skips the bare prefix and anything nested, such as "layouts/deep/C.json"; only direct
    // children are installed.
    if (name.empty() || name.find('/') != std::string::npos) continue;
    struct stat st {};
    std::string target = joinPath(layoutsDir, name);
    // lstat makes even a dangling link count as present. Any failure other than ENOENT also skips
    // the file, since it does not show that the name is free.
    if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) continue;
    (void)writeFileAtomic(target, f.data);  // tried again at the next start
  }
}

// Makes each prefix in turn: "/a/b" tries "/a" and then "/a/b". Prefixes that exist already just
// make mkdir fail, which is ignored, so callers that need the folder must check it themselves.
void ensureDir(const std::string& dir) {
  if (dir.empty()) return;
  std::string cur;
  size_t i = 0;
  while (i <= dir.size()) {
    size_t slash = dir.find('/', i);
    if (slash == std::string::npos) slash = dir.size();
    cur = dir.substr(0, slash);
    if (!cur.empty()) ::mkdir(cur.c_str(), 0755);
    i = slash + 1;
  }
}

std::string parentDir(const std::string& path) {
  // Trailing slashes are passed over first: in "/a/b/" the last other character is 'b', the slash
  // before it is at 2, and the result is "/a".
  size_t slash = path.find_last_not_of('/');
  if (slash == std::string::npos) return "/";
  slash = path.rfind('/', slash);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// The real path of an existing folder, or "" when it cannot be resolved.
std::string realPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return "";
  std::string out(r);
  std::free(r);
  return out;
}

// path with every link followed: the real path of its deepest existing part, then the parts that
// do not exist yet. "" when that part does not resolve (a dangling link) or a missing part is "..".
std::string resolvedPath(const std::string& path) {
  std::string have = path, tail;
  while (true) {
    struct stat st {};
    // lstat sees a dangling link as existing, so the climb stops there and realPath then fails.
    // With stat the link would pass for a part not yet made. For "/d/new/x" with only "/d"
    // present, tail grows to "/x" and then "/new/x".
    if (::lstat(have.c_str(), &st) == 0 || errno != ENOENT) break;
    std::string up = parentDir(have);
    if (up == have) break;
    std::string part = have.substr(up.size() + (up.ends_with('/') ? 0 : 1));
    while (part.ends_with('/')) part.pop_back();
    if (part == "..") return "";
    if (!part.empty() && part != ".") tail = "/" + part + tail;
    have = up;
  }
  std::string real = realPath(have);
  if (real.empty()) return "";
  // Avoids a double slash when the deepest existing folder is the root itself.
  if (real == "/" && !tail.empty()) return tail;
  return real + tail;
}

}  // namespace

std::string writableInside(const std::string& root, const std::string& folder) {
  std::string realRoot = resolvedPath(root), real = resolvedPath(folder);
  if (realRoot.empty() || real.empty()) return std::string(kOutsideDataFolder);
  if (real == realRoot) return "";
  // The closing slash keeps a sibling out: "/data2/x" starts with "/data" but not with "/data/".
  // That is also why the root itself is compared separately above.
  std::string prefix = realRoot.ends_with('/') ? realRoot : realRoot + "/";
  return real.starts_with(prefix) ? "" : std::string(kOutsideDataFolder);
}

// Follows links, unlike entryKind, so a link to a folder counts as a folder.
bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<TreeTarget> resolveTree(const std::string& root, std::string_view rest, bool allowHidden) {
  auto notFound = Result<TreeTarget>::fail("not found");
  if (rest.size() > 4096) return notFound;
  TreeTarget t;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t slash = rest.find('/', i);
    if (slash == std::string_view::npos) slash = rest.size();
    std::string_view el = rest.substr(i, slash - i);
    i = slash + 1;
    // Dropping empty elements makes "//a//b.png" the relative path "a/b.png", so a leading slash
    // cannot make the path absolute.
    if (el.empty()) continue;
    if (el == "." || el == ".." || el.size() > 255) return notFound;
    if (el.find('\0') != std::string_view::npos) return notFound;
    if (!allowHidden && el.front() == '.') return notFound;
    if (!t.rel.empty()) t.rel += '/';
    t.rel += el;
  }
  t.path = t.rel.empty() ? root : joinPath(root, t.rel);
  struct stat st {};
  if (::stat(t.path.c_str(), &st) != 0) return notFound;
  // The trailing slash has to be read from rest, because t.rel has already lost it: "a/b.png/"
  // would otherwise be served as the file.
  if (S_ISDIR(st.st_mode)) {
    t.dir = true;
  } else if (!S_ISREG(st.st_mode) || (!rest.empty() && rest.back() == '/')) {
    return notFound;  // devices, sockets and pipes are never served; a file is no folder
  }
  Result<TreeTarget> r;
  r.value = std::move(t);
  return r;
}

// The answer starts as a complete 404, so every refusal simply returns it and only the two
// successes overwrite it. A listing fills body; a file leaves body empty and sets file.
TreeAnswer serveTree(Tree t, const std::string& root, std::string_view prefix, std::string_view rest) {
  TreeAnswer a;
  a.type = "text/plain; charset=utf-8";
  a.body = "404 page not found\n";
  if (t == Tree::Effects && !rest.empty() && rest.back() == '/') return a;
  auto r = resolveTree(root, rest, t == Tree::Music);
  if (!r.ok()) return a;
  const TreeTarget& target = r.value;
  if (target.dir) {
    if (t == Tree::Effects) return a;
    a.status = 200;
    a.type = "text/html; charset=utf-8";
    a.body = folderListing(target.path, std::string(prefix), target.rel);
    return a;
  }
  // The pictures tree has no filter by type; the two sound trees refuse everything but audio names
  // here.
  if (t != Tree::Images && !isAudioName(target.rel)) return a;
  a.status = 200;
  a.type = std::string(serveType(target.rel));
  a.body.clear();
  a.file = target.path;
  return a;
}

// Works in one pass over the input, so the '&' of a reference just written is not escaped again.
std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string folderListing(const std::string& dirPath, const std::string& prefix,
                          const std::string& rel) {
  std::vector<std::string> names;
  // The result is ignored on purpose of a plain outcome: an unreadable folder gives a page without
  // entries.
  readNames(dirPath, names);
  std::string base = prefix;
  if (!rel.empty()) {
    size_t i = 0;
    while (i <= rel.size()) {
      size_t slash = rel.find('/', i);
      if (slash == std::string::npos) slash = rel.size();
      // Each element is escaped by itself so that the slashes between them stay separators: prefix
      // "/img/" and rel "a b/c" give "/img/a%20b/c/". Starting from the prefix keeps links right
      // whether or not the request ended in a slash.
      base += urlPathEscape(rel.substr(i, slash - i)) + "/";
      i = slash + 1;
    }
  }
  std::string out = "<!doctype html>\n<meta charset=\"utf-8\">\n<pre>\n";
  size_t shown = 0;
  for (const auto& n : names) {
    // Applies to every tree, so a hidden music file can be served by name but gets no link here.
    if (n.front() == '.') continue;
    if (++shown > 5000) break;
    // A linked folder is shown without a slash, as links are not followed here.
    bool dir = entryKind(joinPath(dirPath, n)) == Kind::Dir;
    std::string shownName = n + (dir ? "/" : "");
    // The address needs both steps in this order: percent-encoding for the URL, then HTML escaping
    // for the attribute.
    out += "<a href=\"" + htmlEscape(base + urlPathEscape(n) + (dir ? "/" : "")) + "\">" +
           htmlEscape(shownName) + "</a>\n";
  }
  out += "</pre>\n";
  return out;
}

}  // namespace kvr::assets
