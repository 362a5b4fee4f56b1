// The desktop layer: starting programs and handing URLs and folders to the desktop. Programs are
// always started from an argument vector (never a shell command line). One implementation per
// operating system: platform_linux.cpp (xdg-open, XDG folders) and platform_mac.cpp (open).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace kvr::platform {

// Starts argv[0] (searched on PATH when it has no "/") in a new session with standard input and
// output on /dev/null, without waiting for it. Returns "" or the error text.
[[nodiscard]] std::string spawnDetached(const std::vector<std::string>& argv);

// Starts argv[0] and waits for it; the value is its exit status (128 + signal when killed).
Result<int> runWait(const std::vector<std::string>& argv);

// Opens an http(s) address with the desktop's opener (the default browser).
[[nodiscard]] std::string openURL(const std::string& url);

// Shows a folder in the file manager. A folder is only ever shown, never launched, even when its
// name looks like an application bundle.
[[nodiscard]] std::string showFolder(const std::string& dir);

// The argument vector that opens target with the desktop opener (exposed for tests).
std::vector<std::string> openerArgs(const std::string& target, bool folder);

}  // namespace kvr::platform
