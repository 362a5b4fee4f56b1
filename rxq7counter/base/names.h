// Name and path rules: what titles, file names, picture addresses and folder paths coming from
// the browser or from imported files may look like. Pure functions; none touches the disk.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

// A title or file name (without suffix) made safe for a file name: path and shell-special
// characters and control characters become "_", Unicode white space is trimmed, the result is cut
// to at most 100 bytes on a character boundary. The empty text means the name is unusable.
std::string cleanName(std::string_view name);

// A picture address: "" (no picture), "/icons/<file>" or "/img/<up to five elements>", free of
// quoting, markup and URL-special characters and of hidden or empty elements.
bool safeImgPath(std::string_view addr);

// A folder path relative to an asset folder; the same path when acceptable, else "". "" and "/"
// both mean the folder itself and come back unchanged.
std::string safeSubDir(std::string_view path);

// The upload-name rule: cleanName, then the characters that are awkward in an address become "_".
std::string uploadName(std::string_view name);

// Percent-encodes every byte except ASCII letters, digits, ".", "_" and "-" ("%%%02X").
std::string urlPathEscape(std::string_view s);

}  // namespace kvr
