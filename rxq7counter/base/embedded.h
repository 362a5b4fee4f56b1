// The web folder compiled into the core: pages, scripts, styles, fonts, icons, default layouts and
// the example preset. Paths are relative to the folder with "/" separators ("fonts/x.woff2").
#pragma once

#include <span>
#include <string_view>

namespace kvr {

struct EmbeddedFile {
  std::string_view path;
  std::string_view data;
};

// All embedded files, sorted by path.
std::span<const EmbeddedFile> embeddedFiles();

// The file at exactly this path, or nullptr.
const EmbeddedFile* findEmbedded(std::string_view path);

// Media type chosen by the file's extension (compared in lower case); text types carry
// "; charset=utf-8". Unknown extensions give "application/octet-stream".
std::string_view mediaTypeFor(std::string_view path);

}  // namespace kvr
