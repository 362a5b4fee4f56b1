// The toolbar's BLE button: shown while the machine is set to BLE and its browser link is not
// open, labelled by the link's state; and the notices of pressing it.

/** The button for a machine set to BLE (`ble`) whose link is in `state`: { shown, label }. */
export function bleButton(ble, state) {
  const label = state === 'reconnecting' ? 'BLE 再接続中…' : state === 'connecting' ? 'BLE 接続中…' : '🔵 BLE接続';
  return { shown: ble === true && state !== 'open', label };
}

/** The notice after a board was connected. */
export function bleConnected(name) {
  return name + ' に BLE で接続しました';
}

/** The notice when connecting failed. */
export function bleFailed(message) {
  return 'BLE 接続できません：' + message;
}

/** How long the failure notice stays, in ms. */
export const BLE_FAILED_MS = 6000;
