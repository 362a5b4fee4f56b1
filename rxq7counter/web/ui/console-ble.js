// The console's Bluetooth relay: the page's one `BLE` object over the browser's Web Bluetooth
// (lib/ble-relay.js holds its logic), the toolbar's BLE button, and every link stopped when the
// page goes away. Other parts of the console (the connection dialog) use `BLE` and `pressBle`.
import { BLE_FAILED_MS, bleButton, bleConnected, bleFailed } from '../lib/ble-button.js';
import { createBle, isCancelled } from '../lib/ble-relay.js';
import { setText } from './dom.js';
import { UI } from './toolkit.js';

const listeners = new Set();

// Timers kept by the relay's clock worker (console-ble-timer.js), made when the first link needs
// one; the page's own timers when the worker cannot run.
function relayTimers() {
  const waiting = new Map();
  let worker = null;
  let next = 0;
  const fallback = () => {
    worker = false;
    for (const [id, t] of waiting) t.page = setTimeout(() => fire(id), Math.max(0, t.at - Date.now()));
  };
  const fire = (id) => {
    const t = waiting.get(id);
    waiting.delete(id);
    if (t) t.fn();
  };
  const start = () => {
    try {
      worker = new Worker('/ui/console-ble-timer.js', { type: 'module' });
      worker.onmessage = (e) => fire(e.data);
      worker.onerror = fallback;
    } catch {
      worker = false;
    }
  };
  return {
    setTimeout(fn, ms) {
      if (worker === null) start();
      next += 1;
      const id = next;
      const t = { fn, at: Date.now() + ms, page: null };
      waiting.set(id, t);
      if (worker) worker.postMessage({ id, ms });
      else t.page = setTimeout(() => fire(id), ms);
      return id;
    },
    clearTimeout(id) {
      const t = waiting.get(id);
      if (!t) return;
      waiting.delete(id);
      if (t.page !== null) clearTimeout(t.page);
      if (worker) worker.postMessage({ id, clear: true });
    },
  };
}

const timers = relayTimers();

/** The page's relay: `supported`, `state(m)`, `connect(m)`, `disconnect(m)`, `stopAll(keepalive)`. */
export const BLE = createBle({
  bluetooth: navigator.bluetooth,
  fetch: (url, init) => fetch(url, init),
  setTimeout: timers.setTimeout,
  clearTimeout: timers.clearTimeout,
  onChange: (m) => {
    for (const fn of listeners) fn(m);
  },
});

// The relay's requests at this point must outlive the page: they go with keepalive.
addEventListener('pagehide', () => { BLE.stopAll(true); });

/** Calls fn(m) whenever machine m's link changes its state. */
export function onBleChange(fn) {
  listeners.add(fn);
}

/**
 * Connects machine m's board and says how it went. Call it straight from the click that asks
 * for it, before awaiting anything: the browser shows its chooser only during that click. What
 * has to happen first (the connection dialog's save) goes as `before`, run while the chooser is
 * open. Resolves true when the board is connected.
 */
export async function pressBle(m, before) {
  try {
    UI.toast(bleConnected(await BLE.connect(m, before)));
    return true;
  } catch (e) {
    if (!isCancelled(e)) UI.toast(bleFailed(e && e.message ? e.message : String(e)), 'err', BLE_FAILED_MS);
    return false;
  }
}

/** Shows or hides the toolbar's button for machine m (`ble`: it is set to BLE) with its label. */
export function showBleButton(button, ble, m) {
  const b = bleButton(ble, BLE.state(m));
  button.hidden = !b.shown;
  setText(button, b.label);
}
