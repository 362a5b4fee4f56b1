#include "base/platform.h"

namespace kvr::platform {

// Plain "open" launches a folder that is an application bundle; "-R" reveals it in Finder
// instead, which never starts anything. "--" keeps a target that begins with "-" from being read
// as an option.
std::vector<std::string> openerArgs(const std::string& target, bool folder) {
  if (folder) return {"open", "-R", "--", target};
  return {"open", "--", target};
}

AppFolders appFolders(const std::string& home) {
  return {home + "/Library/Application Support/KVR", home + "/Library/Logs/KVR"};
}

// "open -Ra" asks Launch Services whether the application exists; "-n" starts a new instance even
// when the browser already runs, so that the profile and app-window arguments take effect.
std::string startChromiumBrowser(const std::vector<std::string>& args) {
  for (const char* app : {"Google Chrome", "Microsoft Edge"}) {
    auto found = runWait({"open", "-Ra", app});
    if (!found.ok() || found.value != 0) continue;
    std::vector<std::string> argv{"open", "-na", app, "--args"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto started = runWait(argv);
    if (started.ok() && started.value == 0) return "";
  }
  return "neither Google Chrome nor Microsoft Edge could be started";
}

// The title and the message reach the script as its arguments, never as part of its text, so no
// character of them can change what the script does. The title comes first and is never an option.
std::vector<std::string> alertArgs(const std::string& title, const std::string& message) {
  return {"osascript",
          "-e", "on run argv",
          "-e", "display alert (item 1 of argv) message (item 2 of argv) as critical",
          "-e", "end run",
          title, message};
}

}  // namespace kvr::platform
