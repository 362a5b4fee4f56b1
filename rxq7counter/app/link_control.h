// Starting and stopping the link of a machine slot from its configuration (demo simulator,
// browser Bluetooth relay, serial device), and console commands to its device.
//
// connStart and connStop are called with the application lock held and never wait: the tasks they
// start (app/serial_loop.h, app/ble_loop.h, the demo's emitter) take the lock per received line and
// never hold it across a wait.
#pragma once

#include <chrono>
#include <string>

#include "base/app_lock.h"
#include "engine/clock.h"

namespace kvr {

struct App;
class Slot;

// The wall clock as an engine clock.
Clock wallClock();

// (Re)starts the slot's link from its configuration; stops the current one first.
void connStart(App& a, Slot& s) REQUIRES(appLock);
// Stops the slot's link; status "未接続". A demo link also puts the machine back on the wall clock
// and forgets the device baseline, so the next real report only sets a new one.
void connStop(App& a, Slot& s) REQUIRES(appLock);

// A console command ("S", "R", "V") to the slot's device. Demo links answer "R" and "V"
// themselves. Takes the lock only to find the port, and writes after releasing it, waiting at most
// kSendLimit for a device that does not take the bytes. "" or the error text
// ("RX-Q7に接続されていません" without a port).
[[nodiscard]] std::string sendDevice(App& a, Slot& s, const std::string& command) EXCLUDES(appLock);
inline constexpr std::chrono::milliseconds kSendLimit{1000};

}  // namespace kvr
