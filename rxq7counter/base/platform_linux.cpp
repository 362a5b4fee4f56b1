#include "base/platform.h"

namespace kvr::platform {

// xdg-open hands a folder to the file manager, which shows it; it never executes a folder.
std::vector<std::string> openerArgs(const std::string& target, bool /*folder*/) {
  return {"xdg-open", target};
}

}  // namespace kvr::platform
