// Arbitrary request paths below a small file tree: whatever resolveTree accepts must lie inside
// the root (no "." or ".." element, no NUL, no hidden element unless allowed), and the answer for
// it must never be a file outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "files/assets.h"

namespace {

// The tree is built on the first call and every later call returns the same string, so inputs
// share one tree per process. The pid in its name keeps parallel fuzz processes apart.
const std::string& root() {
  static const std::string r = [] {
    namespace fs = std::filesystem;
    fs::path base = fs::temp_directory_path() / ("kvr-treepath-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(base / "root" / "sub");
    fs::create_directories(base / "root" / ".hidden");
    std::ofstream(base / "root" / "a.png") << "a";
    std::ofstream(base / "root" / "sub" / "b.mp3") << "b";
    // A real file one level above the root, so a path that climbs out has something to find.
    std::ofstream(base / "outside.png") << "o";
    // Static because the exit handler's lambda captures nothing. It is constructed before the
    // handler is registered, so it is still alive when the handler runs.
    static const std::string keep = base.string();
    std::atexit([] { std::filesystem::remove_all(keep); });
    return (base / "root").string();
  }();
  return r;
}

// Checks rel element by element. An empty rel is the root itself and passes; "a//b" fails on its
// empty element.
bool elementsSafe(std::string_view rel, bool allowHidden) {
  size_t i = 0;
  // Runs while i equals the size too, so a trailing slash is caught: "a/" gives "a", then an empty
  // element at i = 2.
  while (i <= rel.size()) {
    size_t slash = rel.find('/', i);
    if (slash == std::string_view::npos) slash = rel.size();
    std::string_view el = rel.substr(i, slash - i);
    if (el.empty() && !rel.empty()) return false;
    if (el == "." || el == ".." || el.find('\0') != std::string_view::npos) return false;
    if (!allowHidden && !el.empty() && el.front() == '.') return false;
    i = slash + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (bool hidden : {false, true}) {
    auto r = kvr::assets::resolveTree(root(), rest, hidden);
    if (!r.ok()) continue;
    const auto& t = r.value;
    if (t.path.compare(0, root().size(), root()) != 0) std::abort();
    if (!elementsSafe(t.rel, hidden)) std::abort();
    // The listing is dropped; the call is made only to run the code on accepted folders.
    if (t.dir) kvr::assets::folderListing(t.path, "/img/", t.rel);
  }
  for (auto tree : {kvr::assets::Tree::Images, kvr::assets::Tree::Music, kvr::assets::Tree::Effects}) {
    auto a = kvr::assets::serveTree(tree, root(), "/x/", rest);
    if (!a.file.empty() && a.file.compare(0, root().size() + 1, root() + "/") != 0) std::abort();
  }
  return 0;
}
