// The player's asset folders: layouts, pictures, music and sound effects. Listing with bounds,
// the image and audio types, storing layouts and uploaded pictures whole, mapping a request path
// onto a file below one of the folders, and the escaped folder listing. Files only: nothing here
// takes the application lock.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/embedded.h"

namespace kvr::assets {

inline constexpr size_t kMaxListFiles = 3000;   // listFiles
inline constexpr size_t kMaxListDirs = 500;     // listDirs
inline constexpr size_t kMaxMusicFiles = 2000;  // listMusic
inline constexpr size_t kMaxDirDepthSlashes = 3;  // listDirs: at most four levels
inline constexpr size_t kMaxLayoutBytes = 8388608;
inline constexpr size_t kMaxOpenBody = 4096;
inline constexpr size_t kUploadMemBytes = 33554432;

// Answers shown to the player.
inline constexpr std::string_view kBadLayoutName = "レイアウト名が不正です";
inline constexpr std::string_view kBadLayoutJSON = "JSONが不正です";
inline constexpr std::string_view kNotAnImage = "画像ファイル(png/jpg/gif/webp/svg)を選んでください";
inline constexpr std::string_view kOutsideDataFolder = "データフォルダの外には書き込めません";

// The extension of the last path element in lower case, with its dot (".png"), or "".
std::string lowerExt(std::string_view name);

// The media type of a picture name (by extension), or "" when it is not one of the image types.
std::string_view imageType(std::string_view name);
bool isImageName(std::string_view name);
bool isAudioName(std::string_view name);

// The media type to serve a file of one of the asset trees with.
std::string_view serveType(std::string_view name);

using NameFilter = bool (*)(std::string_view);

// Files below root whose name passes accept, as paths relative to root with "/" between elements:
// walked depth first in name order, names beginning with "." below the top skipped (folders with
// their subtree), at most limit collected, sorted by byte order. A missing folder gives [].
std::vector<std::string> listFiles(const std::string& root, NameFilter accept,
                                   size_t limit = kMaxListFiles);

// Folders below root (at most four levels deep, acceptable to safeSubDir, hidden ones skipped
// with their subtree), at most 500, sorted.
std::vector<std::string> listDirs(const std::string& root);

// Music files below root: like listFiles with the audio types, but names beginning with "." are
// kept, and at most 2000.
std::vector<std::string> listMusic(const std::string& root);

// Layout names: every entry of the folder ending in ".json", without it, sorted.
std::vector<std::string> listLayouts(const std::string& layoutsDir);

// True when the bytes are exactly one JSON value (blanks around it allowed). Checked without
// building the document, so deep nesting costs no stack.
bool isOneJSONValue(std::string_view bytes);

// The file of a layout (name already cleaned): layoutsDir + "/" + name + ".json".
std::string layoutPath(const std::string& layoutsDir, const std::string& name);

// Stores a layout document as sent (not re-encoded), through writeFileAtomic: kBadLayoutJSON
// unless it is one JSON value, else the write's error or "". The old document stays whole until
// the new one is.
[[nodiscard]] std::string saveLayout(const std::string& layoutsDir, const std::string& name, std::string_view doc);

// Removes a layout; a missing file is no error, any other failure is returned.
[[nodiscard]] std::string deleteLayout(const std::string& layoutsDir, const std::string& name);

// Writes each shipped default layout (embedded "layouts/<name>.json") into layoutsDir unless an
// entry of that file name exists there already. Errors are ignored.
void installDefaultLayouts(const std::string& layoutsDir);
// The same over another table of files (only its "layouts/<name>" entries are used).
void installDefaultLayouts(const std::string& layoutsDir, std::span<const EmbeddedFile> files);

// Creates a folder and its missing parents with mode 0755; errors are ignored.
void ensureDir(const std::string& dir);

// Writing follows no link out of the data folder. Reading may (a music folder the player linked
// into BGM is served), but a folder that requests name for writing could otherwise be a link
// anywhere the user may write. "" when folder, with every link on the way followed, is root or
// below it; else kOutsideDataFolder. Parts of folder that do not exist yet count as plain
// folders below the deepest one that does (ensureDir makes them so).
std::string writableInside(const std::string& root, const std::string& folder);

// The folder that holds path's last element ("." for a bare name).
std::string parentDir(const std::string& path);

// True when path names an existing folder.
bool isDir(const std::string& path);

// A request path below a file tree, mapped onto the disk.
struct TreeTarget {
  std::string path;  // root + "/" + the cleaned relative path (root itself for "")
  std::string rel;   // the cleaned relative path ("" for the root)
  bool dir = false;
};

// Maps rest (the percent-decoded request path after the tree's prefix, e.g. "a/b.png") onto a
// file or folder below root. Empty elements are dropped; an element that is "." or "..", holds a
// NUL byte, is longer than 255 bytes, or (unless allowHidden) begins with "." is refused, as is a
// path longer than 4096 bytes. Missing targets are refused as well. The error is "not found".
Result<TreeTarget> resolveTree(const std::string& root, std::string_view rest, bool allowHidden);

// The HTML page listing a folder below a tree served at prefix (for example "/img/"): one link per
// entry, names written as escaped text, addresses percent-encoded. Hidden entries are left out.
std::string folderListing(const std::string& dirPath, const std::string& prefix,
                          const std::string& rel);

// The three file trees served to the pages.
enum class Tree { Images, Music, Effects };

// The headers every answer below the trees carries: a sandboxing policy (a picture or a file
// dropped into a sound folder opened directly runs no script and loads nothing foreign) and no
// type sniffing.
inline constexpr std::string_view kTreeCSP =
    "default-src 'none'; img-src 'self' data:; style-src 'unsafe-inline'; sandbox";

// What to answer for a request below a tree.
struct TreeAnswer {
  int status = 404;
  std::string type;  // Content-Type
  std::string body;  // the listing page or the 404 text
  std::string file;  // when set: serve this file
};

// Pictures: any file, folders as a listing, hidden names refused. Music: audio files only (hidden
// names allowed, the list shows them), folders as a listing. Sound effects: audio files only,
// folders never (404). Anything else: 404 "404 page not found".
TreeAnswer serveTree(Tree t, const std::string& root, std::string_view prefix, std::string_view rest);

// Text with & < > " ' written as character references.
std::string htmlEscape(std::string_view s);

}  // namespace kvr::assets
