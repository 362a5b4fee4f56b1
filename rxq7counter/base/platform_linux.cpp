#include <cstdlib>

#include "base/platform.h"

namespace kvr::platform {

namespace {

// An XDG folder variable counts only when it holds an absolute path.
std::string xdgFolder(const char* var, const std::string& fallback) {
  const char* v = std::getenv(var);
  if (v && v[0] == '/') return v;
  return fallback;
}

bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

// xdg-open hands a folder to the file manager, which shows it; it never executes a folder.
std::vector<std::string> openerArgs(const std::string& target, bool /*folder*/) {
  return {"xdg-open", target};
}

AppFolders appFolders(const std::string& home) {
  AppFolders f;
  f.base = xdgFolder("XDG_DATA_HOME", home + "/.local/share") + "/KVR";
  f.logDir = xdgFolder("XDG_STATE_HOME", home + "/.local/state") + "/KVR";
  return f;
}

// The programs the Chromium-family browsers install on PATH, in the order of preference.
std::string startChromiumBrowser(const std::vector<std::string>& args) {
  static const char* const kNames[] = {"google-chrome",  "google-chrome-stable",
                                       "microsoft-edge", "microsoft-edge-stable",
                                       "chromium",       "chromium-browser"};
  std::string why = "no Chromium-family browser on PATH";
  for (const char* name : kNames) {
    std::string path = findOnPath(name);
    if (path.empty()) continue;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err = spawnDetached(argv);
    if (err.empty()) return "";
    why = err;
  }
  return why;
}

// zenity, else kdialog; neither without a graphical session.
std::vector<std::string> alertArgs(const std::string& title, const std::string& message) {
  if (!hasDisplay()) return {};
  std::string zenity = findOnPath("zenity");
  if (!zenity.empty())
    return {zenity, "--error", "--no-markup", "--title", title, "--text", message};
  std::string kdialog = findOnPath("kdialog");
  if (!kdialog.empty()) return {kdialog, "--title", title, "--error", message};
  return {};
}

}  // namespace kvr::platform
