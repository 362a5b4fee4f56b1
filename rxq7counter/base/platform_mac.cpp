#include "base/platform.h"

namespace kvr::platform {

// Plain "open" launches a folder that is an application bundle; "-R" reveals it in Finder
// instead, which never starts anything. "--" keeps a target that begins with "-" from being read
// as an option.
std::vector<std::string> openerArgs(const std::string& target, bool folder) {
  if (folder) return {"open", "-R", "--", target};
  return {"open", "--", target};
}

}  // namespace kvr::platform
