// Serial devices: the list of candidate device paths for the connection settings, and opening one
// as a Port (raw mode, no echo, the given line speed, set through termios).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "link/port.h"

namespace kvr {

// One entry of the port list.
struct PortInfo {
  std::string name;  // the device path
  std::string desc;  // for a stable name, the device it points at; else empty
};
void to_json(nlohmann::ordered_json& j, const PortInfo& p);

// The line speed the link uses.
constexpr int kLineSpeed = 115200;

// The stable names /dev/serial/by-id/* first (each with the device it points at; dangling ones
// left out), then device files matching, in this order: /dev/ttyUSB*, /dev/ttyACM*, /dev/rfcomm*,
// /dev/pts/[0-9]*, /dev/tty.*, /dev/cu.* — sorted by name within a pattern, a device already
// listed under a stable name left out. May be empty.
std::vector<PortInfo> ListPorts();
// The same below another root folder (root + "/dev/ttyUSB*" ...), for tests.
std::vector<PortInfo> listPortsUnder(const std::string& root);

// Opens a serial device for reading and writing. A path that is not a character device (after
// following links) is refused before anything is written to it. The device does not become the
// controlling terminal and the open does not wait for a carrier. Raw mode, no echo and the speed
// are set through termios; failing to set them does not stop the open.
Result<std::shared_ptr<Port>> OpenPort(const std::string& path, int speed);

// The error text of a path that is not a serial device.
std::string notDeviceError(const std::string& path);

}  // namespace kvr
