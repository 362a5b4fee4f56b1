// The browser's side of the Bluetooth relay. The core has no Bluetooth of its own: the console
// holds the Web Bluetooth link to an RX-Q7 board and relays its bytes through /api/ble/open,
// /api/ble/xfer and /api/ble/close. One link per machine number, each with its own pump:
//
//   const ble = createBle({ bluetooth: navigator.bluetooth, fetch, setTimeout, clearTimeout, onChange });
//   ble.connect(1)          // in the click that asks for it: the chooser needs the user's gesture
//   ble.state(1)            // "none", "connecting", "open" or "reconnecting"
//   ble.disconnect(1)       // stops the link and closes the relay
//   ble.stopAll(true)       // on pagehide: the close requests are sent with keepalive
//
// The pump runs one exchange at a time per link and the next one 100 ms after it ended, even
// with nothing received (the core takes a page silent for 5 s as gone). Received text stays in
// the link until the core has taken it: a request that fails, an answer that is not understood
// or the core's "busy" answer leaves the text where it was, and it goes first with the next
// exchange. Losing a piece of the byte stream would join the head of one counter line to the tail
// of a later one — a false line whose counters differ by thousands of medals.
//
// Everything the browser provides is injected, so node tables drive the logic with stand-ins.

/** The board's Transparent UART service and its characteristics. */
export const SERVICE_UUID = '49535343-fe7d-4ae5-8fa9-9fafd205e455';
export const NOTIFY_UUID = '49535343-1e4d-4bd9-ba61-23c647249616';
export const WRITE_UUID = '49535343-8841-43f4-a8d4-ecbe34729bb3';
export const CONTROL_UUID = '49535343-aca3-481c-91ec-d85e28a60318';
const OTHER_PREFIX = '49535343-6daa';

/** Pause between the end of one exchange and the start of the next, in ms. */
export const PUMP_MS = 100;
/**
 * Pause before the next exchange when the core has no relay open for the machine and refuses to
 * open one (the machine was disconnected or set to another connection), in ms. The relay goes on
 * by itself once the machine's link is started again.
 */
export const REFUSED_MS = 1000;
/** Pause before each attempt to open a link again after the board went away, in ms. */
export const RECONNECT_MS = 3000;
/** Attempts to open a lost link again before it is given up. */
export const RECONNECT_TRIES = 1000;
/** Largest write to the board's characteristic, in bytes. */
export const PIECE_BYTES = 20;
/**
 * Most UTF-16 units of received text in one exchange. Escaped as JSON at worst six bytes each,
 * so a request stays below the core's 64 KB body limit; a page that caught up after a pause
 * sends the rest with the following exchanges.
 */
export const RX_PIECE = 8192;

export const DEFAULT_NAME = 'RX-Q7';
export const MSG_UNSUPPORTED = 'このブラウザは Bluetooth (BLE) に対応していません。Chrome か Edge で開いてください';
export const MSG_NO_WRITE = 'RX-Q7 の送信用の項目が見つかりません';

/** Whether an error of `connect` means that nothing is to be said: the chooser was cancelled, or the link was replaced. */
export function isCancelled(e) {
  return !!(e && e.cancelled === true);
}

function cancelled(message) {
  const e = new Error(message);
  e.cancelled = true;
  return e;
}

/** The first `max` UTF-16 units of text, one fewer when the cut would split a surrogate pair. */
export function rxPiece(text, max = RX_PIECE) {
  if (typeof text !== 'string') return '';
  if (!(max >= 2)) max = RX_PIECE;
  if (text.length <= max) return text;
  const c = text.charCodeAt(max - 1);
  return text.slice(0, c >= 0xd800 && c <= 0xdbff ? max - 1 : max);
}

/**
 * Text cut after its last line break: `whole` (complete lines) and `torn` (the start of a line
 * whose end never came).
 */
export function splitTorn(text) {
  if (typeof text !== 'string') return { whole: '', torn: '' };
  const cut = Math.max(text.lastIndexOf('\n'), text.lastIndexOf('\r')) + 1;
  return { whole: text.slice(0, cut), torn: text.slice(cut) };
}

/** Bytes in consecutive pieces of at most `n`. */
export function pieces(bytes, n = PIECE_BYTES) {
  const out = [];
  if (!(bytes instanceof Uint8Array)) return out;
  if (!Number.isInteger(n) || n < 1) n = PIECE_BYTES;
  for (let i = 0; i < bytes.length; i += n) out.push(bytes.subarray(i, i + n));
  return out;
}

/**
 * The characteristic to write to when the board does not offer the usual one: the first that
 * takes writes (with or without response) and is neither the notify, the control nor one of the
 * module's other "49535343-6daa…" characteristics. Null when there is none.
 */
export function pickWrite(chars) {
  for (const c of Array.isArray(chars) ? chars : []) {
    const uuid = String(c && c.uuid).toLowerCase();
    const p = (c && c.properties) || {};
    if (!p.write && !p.writeWithoutResponse) continue;
    if (uuid === NOTIFY_UUID || uuid === CONTROL_UUID || uuid.startsWith(OTHER_PREFIX)) continue;
    return c;
  }
  return null;
}

/** Writes one piece: without response when the characteristic allows it, else confirmed. */
function writePiece(c, piece) {
  const p = c.properties || {};
  if (p.writeWithoutResponse && typeof c.writeValueWithoutResponse === 'function') return c.writeValueWithoutResponse(piece);
  if (typeof c.writeValueWithResponse === 'function') return c.writeValueWithResponse(piece);
  return c.writeValue(piece);
}

// The relay's surroundings, shared by the functions below: `fetch`, the timers and `onChange`
// (each called as a plain function), the links by machine and the text encoder.
function relayIo(options) {
  const {
    bluetooth, fetch, setTimeout = globalThis.setTimeout, clearTimeout = globalThis.clearTimeout, onChange = () => {},
  } = options && typeof options === 'object' ? options : {};
  return {
    bluetooth,
    supported: !!(bluetooth && typeof bluetooth.requestDevice === 'function'),
    fetch: (url, init) => fetch(url, init),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (t) => clearTimeout(t),
    onChange: (m) => onChange(m),
    links: new Map(),
    encoder: new TextEncoder(),
  };
}

// One relay request. Resolves the answer's object; a failed request, a refusal ("busy" among
// them) and an answer that is no JSON object reject, with the core's error text when it gave one.
async function relay(io, path, body, keepalive = false) {
  const init = {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body), cache: 'no-store',
  };
  if (keepalive) init.keepalive = true;
  const res = await io.fetch(path, init);
  let value = null;
  try {
    value = JSON.parse(await res.text());
  } catch { /* not JSON */ }
  if (!res.ok) {
    const err = value && typeof value.error === 'string' && value.error ? value.error : 'HTTP ' + res.status;
    throw new Error(err);
  }
  if (!value || typeof value !== 'object') throw new Error('bad answer');
  return value;
}

// Closes machine m's relay in the core; never fails.
const closeRelay = (io, m, keepalive = false) => relay(io, '/api/ble/close', { m }, keepalive).then(() => {}, () => {});

function setState(io, link, state) {
  if (link.state === state) return;
  link.state = state;
  io.onChange(link.m);
}

// A pause that ends early when the link stops.
function sleep(io, link, ms) {
  return new Promise((resolve) => {
    const entry = {};
    entry.done = () => {
      link.sleepers.delete(entry);
      resolve();
    };
    entry.timer = io.setTimeout(entry.done, ms);
    link.sleepers.add(entry);
  });
}

function listen(link, notify) {
  if (link.notify === notify) return;
  if (link.notify) link.notify.removeEventListener('characteristicvaluechanged', link.onValue);
  link.notify = notify;
  notify.addEventListener('characteristicvaluechanged', link.onValue);
}

// The characteristic to write to: the usual one, else the first that takes writes.
async function writeCharacteristic(service) {
  try {
    return await service.getCharacteristic(WRITE_UUID);
  } catch {
    let all = [];
    try {
      all = await service.getCharacteristics();
    } catch { /* none at all */ }
    return pickWrite(all);
  }
}

// Opens the board's side and then the core's; the link's state is `during` meanwhile.
async function openLink(io, link, during) {
  setState(io, link, during);
  const alive = () => {
    if (!link.alive) throw cancelled('stopped');
  };
  const server = await link.device.gatt.connect();
  alive();
  const service = await server.getPrimaryService(SERVICE_UUID);
  alive();
  const notify = await service.getCharacteristic(NOTIFY_UUID);
  alive();
  const write = await writeCharacteristic(service);
  alive();
  if (!write) throw new Error(MSG_NO_WRITE);
  listen(link, notify);
  await notify.startNotifications();
  alive();
  await relay(io, '/api/ble/open', { m: link.m });
  alive();
  link.write = write;
  setState(io, link, 'open');
}

// Writes text to the board in pieces of 20 bytes, behind the writes already queued. A piece
// that fails ends that text (the rest alone would be a torn command); the next text goes on.
function queueWrite(io, link, text) {
  const bytes = io.encoder.encode(text);
  link.writes = link.writes.then(async () => {
    for (const piece of pieces(bytes)) {
      if (!link.alive || !link.write) return;
      await writePiece(link.write, piece);
    }
  }).catch(() => {});
}

// One exchange: what arrived goes to the core, what waits for the board comes back. "sent"
// when the core took the text, "kept" when it stays in front of what arrives meanwhile,
// "refused" when it is kept and the core would not open its side again.
async function exchange(io, link) {
  const text = rxPiece(link.rx);
  link.rx = link.rx.slice(text.length);
  let done;
  link.busy = new Promise((r) => { done = r; });
  try {
    const a = await relay(io, '/api/ble/xfer', { m: link.m, rx: text });
    if (a.open === false) {
      // The core lost or replaced its side: open it again, and the text goes to the new one.
      link.rx = text + link.rx;
      if (!link.alive || link.state !== 'open') return 'kept';
      return relay(io, '/api/ble/open', { m: link.m }).then(() => 'kept', () => 'refused');
    }
    if (a.open !== true) throw new Error('bad answer');
    if (typeof a.tx === 'string' && a.tx !== '') queueWrite(io, link, a.tx);
    return 'sent';
  } catch {
    link.rx = text + link.rx;
    return 'kept';
  } finally {
    link.busy = null;
    done();
  }
}

async function pump(io, link) {
  let wait = PUMP_MS;
  while (link.alive) {
    await sleep(io, link, wait);
    wait = PUMP_MS;
    if (link.alive && link.state === 'open' && await exchange(io, link) === 'refused') wait = REFUSED_MS;
  }
}

// The board went away: what complete lines arrived still go to the core's side of this relay,
// which is then closed; the start of a line whose end was lost is dropped, since the board
// does not send that end again and joining it to the first line after the reconnect would
// make one false line. Then the link is opened again every 3 s until it is back.
async function lost(io, link) {
  if (!link.alive || link.state !== 'open') return;
  setState(io, link, 'reconnecting');
  if (link.busy) await link.busy;
  link.decoder = new TextDecoder();
  link.rx = splitTorn(link.rx).whole;
  while (link.alive && link.rx !== '' && await exchange(io, link) === 'sent') { /* drained piece by piece */ }
  if (!link.alive) return;
  await closeRelay(io, link.m);
  for (let i = 0; i < RECONNECT_TRIES; i++) {
    await sleep(io, link, RECONNECT_MS);
    if (!link.alive) return;
    try {
      await openLink(io, link, 'reconnecting');
      return;
    } catch {
      if (!link.alive) return;
    }
  }
  stopLink(io, link);
}

function stopLink(io, link, keepalive = false) {
  if (!link.alive) return Promise.resolve();
  link.alive = false;
  for (const s of [...link.sleepers]) {
    io.clearTimeout(s.timer);
    s.done();
  }
  if (link.notify) link.notify.removeEventListener('characteristicvaluechanged', link.onValue);
  if (io.links.get(link.m) === link) io.links.delete(link.m);
  try {
    if (link.device.gatt.connected) link.device.gatt.disconnect();
  } catch { /* already gone */ }
  io.onChange(link.m);
  return closeRelay(io, link.m, keepalive);
}

// A new link of machine m to a chosen board; received bytes are decoded into its `rx`.
function newLink(m, device) {
  const link = {
    m, device, state: 'none', rx: '', decoder: new TextDecoder(), alive: true, writes: Promise.resolve(),
    notify: null, write: null, busy: null, sleepers: new Set(),
  };
  link.onValue = (e) => {
    const v = e && e.target && e.target.value;
    if (!link.alive || !v) return;
    link.rx += link.decoder.decode(new Uint8Array(v.buffer, v.byteOffset, v.byteLength), { stream: true });
  };
  return link;
}

// The board the user chooses, with `before` run while the chooser is open: both awaited, the
// chooser first. A cancelled chooser rejects as cancelled.
async function chooseBoard(io, before) {
  let chosen;
  try {
    chosen = Promise.resolve(io.bluetooth.requestDevice({ acceptAllDevices: true, optionalServices: [SERVICE_UUID] }));
  } catch (e) {
    chosen = Promise.reject(e);
  }
  const ready = typeof before === 'function' ? Promise.resolve().then(before) : Promise.resolve();
  ready.catch(() => {});  // awaited below, after the chooser
  let device;
  try {
    device = await chosen;
  } catch (e) {
    await ready;
    if (e && e.name === 'NotFoundError') throw cancelled(String(e.message || 'cancelled'));
    throw e;
  }
  await ready;
  return device;
}

// See `connect` of createBle.
async function connectBoard(io, m, before) {
  if (!io.supported) throw new Error(MSG_UNSUPPORTED);
  const device = await chooseBoard(io, before);
  const old = io.links.get(m);
  if (old) await stopLink(io, old);
  if (io.links.has(m)) throw cancelled('replaced');
  const link = newLink(m, device);
  io.links.set(m, link);
  device.addEventListener('gattserverdisconnected', () => { lost(io, link); });
  try {
    await openLink(io, link, 'connecting');
  } catch (e) {
    if (!link.alive) throw cancelled('replaced');
    stopLink(io, link);
    throw e;
  }
  pump(io, link);
  return device.name || DEFAULT_NAME;
}

/**
 * The relay of every machine. `bluetooth` is the browser's Web Bluetooth object (or nothing),
 * `fetch` makes the requests, the timers pace the pump and the reconnects, `onChange(m)` is told
 * whenever a link's state changes.
 */
export function createBle(options) {
  const io = relayIo(options);
  return {
    supported: io.supported,
    state: (m) => (io.links.has(m) ? io.links.get(m).state : 'none'),
    /**
     * Lets the user choose a board and relays it for machine m; resolves the board's name. The
     * chooser is asked for before anything is awaited: the browser shows it only while the click
     * that asked for it is being handled. `before` (optional, async) runs while the chooser is
     * open and is awaited before the relay opens — saving the machine's connection settings,
     * which the core's /api/ble/open checks — whether or not a board is chosen.
     */
    connect: (m, before) => connectBoard(io, m, before),
    /** Stops machine m's link and closes its relay (also when no link of this page holds it). */
    disconnect(m) {
      const link = io.links.get(m);
      if (link) return stopLink(io, link);
      return closeRelay(io, m);
    },
    /** Stops every link; with `keepalive` the close requests outlive the page. */
    stopAll(keepalive = false) {
      return Promise.all([...io.links.values()].map((l) => stopLink(io, l, keepalive)));
    },
  };
}
