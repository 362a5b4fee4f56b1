// The relay link of a machine: opening, exchanging and closing the browser's relay port
// (link/ble_port.h), and the link task that runs the identity query and the read loop over it.
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "link/ble_port.h"

namespace kvr {

struct App;
class Slot;

// /api/ble/open: the slot's machine must be set to BLE and have a started link (connStart). Closes the
// previous relay port, makes a new one the connection's `ble` and starts bleRun on a task of its
// own. "" or the error text (kBleNotBLE). Takes the lock itself.
[[nodiscard]] std::string bleOpen(App& a, Slot& s);
// /api/ble/xfer: one exchange with the slot's relay port. No value (and no error) when there is
// no live relay port; the text for the board otherwise; kBleBusy when rx found no room.
Result<std::optional<std::string>> bleXfer(App& a, Slot& s, std::string rx);
// /api/ble/close: closes the slot's relay port, if any; its link task then ends and forgets it.
void bleClose(App& a, Slot& s);

// The link task over a relay port: the connection takes it as its port (status "接続中"), the
// identity task and the read loop run over it, and when the loop ends the port is closed and
// forgotten — status "BLE待機", Err the loop's error unless the relay simply ended. A port that is
// no longer the connection's when the loop ends (stopped, replaced) leaves the connection alone.
void bleRun(App& a, Slot& s, std::shared_ptr<BlePort> port, std::stop_token stop);

}  // namespace kvr
