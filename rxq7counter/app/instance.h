// Single-instance control: is a core already serving the port, which version is it, and asking it
// to quit. Also the desktop openers the core uses (they never wait and ignore failures).
//
// All requests go to "localhost" (so the running core's loopback guard accepts them) with a 2 s
// whole-request time-out and no proxy.
#pragma once

#include <string>

namespace kvr {

// True when something accepts TCP connections on 127.0.0.1:port within timeoutMs.
bool probePort(int port, int timeoutMs);

// The version a running core reports on /api/info, or "?" when no usable answer came.
std::string runningVersion(int port);

// Asks the running core to quit (POST /api/quit) and waits until the port is closed: up to 50
// times 200 ms sleep + 200 ms probe; then 300 ms for the files to settle. True when it closed.
bool stopRunning(int port);

// The desktop's opener for a URL / a folder, not waited for; failures are ignored.
void openBrowser(const std::string& url);
void openFolder(const std::string& path);

}  // namespace kvr
