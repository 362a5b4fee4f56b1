// The live store's merge of event-stream messages: each page keeps a copy of the four machines
// and patches it from the stream's `data`, `info` and `alarm` messages. No DOM here: the page
// module opens the EventSource and passes its scheduler (requestAnimationFrame); tests drive
// the same code with hand-made or captured message sequences.
//
// Array identity is part of the contract. Derived values walk `points` incrementally while the
// array is the same object. A partial message only ever re-sends the last point it sent before
// (the newest point of the graph may change in place) and appends, so the array is kept and a
// walker that had reached index n must redo point n - 1. A full message, a new epoch, or a cut
// deeper than the last point gives a new array object, so every cache starts again. The history
// follows the same rule.

/** Machine numbers the stream uses. */
export const MACHINES = [1, 2, 3, 4];

/** A new, empty machine record. */
export function newMachine() {
  return {
    epoch: -1,
    settings: null,
    stats: null,
    history: [],
    points: [],
    conn: { status: '' },
    carry: [],
    carryCycle: true,
    carryTenjo: false,
    ver: 0,
  };
}

/** The machine number of a message, or 0 when it names none of 1..4. */
export function machineOf(msg) {
  const m = msg && typeof msg === 'object' ? msg.m : undefined;
  return Number.isInteger(m) && m >= 1 && m <= 4 ? m : 0;
}

function list(v) {
  return Array.isArray(v) ? v : [];
}

// A start index from a message: a whole number within 0..len. Anything else means "at the end":
// appending loses less than wiping when a hostile or damaged message says nothing usable.
function startIndex(v, len) {
  return Number.isInteger(v) && v >= 0 ? Math.min(v, len) : len;
}

// Replaces arr[from..] by add. Returns the same array when only its last element (at most) is
// replaced, else a new array.
function patch(arr, from, add) {
  const keep = from >= arr.length - 1;
  const out = keep ? arr : arr.slice(0, from);
  out.length = from;
  for (let i = 0; i < add.length; i++) out.push(add[i]);
  return out;
}

/**
 * Merges one `data` message (an object) into the machine record, in place, and returns the
 * record. A message with `full` set or another epoch replaces carry, history and points; a
 * partial one replaces the history from `histFrom` and the points from `ptFrom` (each only when
 * it sent entries). Settings, stats and connection are always replaced; `ver` counts messages.
 */
export function applyData(rec, msg) {
  const epoch = Number.isInteger(msg.epoch) ? msg.epoch : rec.epoch;
  if (msg.full === true || epoch !== rec.epoch) {
    rec.carry = list(msg.carry);
    rec.carryCycle = msg.carryCycle !== false;
    rec.carryTenjo = msg.carryTenjo === true;
    rec.history = list(msg.history).slice();
    rec.points = list(msg.points).slice();
  } else {
    const hist = list(msg.history);
    if (hist.length > 0) rec.history = patch(rec.history, startIndex(msg.histFrom, rec.history.length), hist);
    const pts = list(msg.points);
    if (pts.length > 0) rec.points = patch(rec.points, startIndex(msg.ptFrom, rec.points.length), pts);
  }
  rec.epoch = epoch;
  if (msg.settings !== undefined) rec.settings = msg.settings;
  if (msg.stats !== undefined) rec.stats = msg.stats;
  if (msg.conn !== undefined) rec.conn = msg.conn;
  rec.ver++;
  return rec;
}

/** Parses a message's data text; null when it is not a JSON object. */
export function parseMessage(text) {
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

/**
 * The store: machines, the last info, and the listeners. Changed machines are collected and
 * delivered once per `schedule` callback (the page passes requestAnimationFrame) as one sorted
 * list of machine numbers. A data listener may say which machines it wants: a change of only
 * machines no listener wants asks for no frame (a page showing machine 2 does not draw a frame
 * for machine 1's games), and each listener is handed only the machines it wants.
 */
export class LiveStore {
  constructor({ schedule = (fn) => setTimeout(fn, 0) } = {}) {
    this.machines = new Map();
    this.info = null;
    this.firstVersion = null;
    this.listeners = new Set();
    this.alarmListeners = new Set();
    this.infoListeners = new Set();
    this.schedule = schedule;
    this.changed = new Set();
    this.pending = false;
  }

  /** The record of machine m, created empty when missing. */
  M(m) {
    let rec = this.machines.get(m);
    if (!rec) {
      rec = newMachine();
      this.machines.set(m, rec);
    }
    return rec;
  }

  /**
   * Subscriptions; each returns its unsubscribe function. `wants(m)`, when given, tells whether
   * the data listener wants machine m (asked at each change, so it may follow what is shown).
   */
  onData(fn, wants) {
    const l = { fn, wants: typeof wants === 'function' ? wants : null };
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }

  /** Whether some data listener wants machine m (with none yet, the next one may). */
  wanted(m) {
    if (this.listeners.size === 0) return true;
    for (const l of this.listeners) if (!l.wants || l.wants(m)) return true;
    return false;
  }
  onAlarm(fn) {
    this.alarmListeners.add(fn);
    return () => this.alarmListeners.delete(fn);
  }
  onInfo(fn) {
    this.infoListeners.add(fn);
    return () => this.infoListeners.delete(fn);
  }

  /** A `data` message (text or object). Returns the machine number merged, or 0 when ignored. */
  handleData(data) {
    const msg = typeof data === 'string' ? parseMessage(data) : data;
    const m = machineOf(msg);
    if (!m) return 0;
    applyData(this.M(m), msg);
    this.changed.add(m);
    if (!this.pending && this.wanted(m)) {
      this.pending = true;
      this.schedule(() => this.flush());
    }
    return m;
  }

  /** Delivers the machines changed since the last delivery to the data listeners that want them. */
  flush() {
    this.pending = false;
    if (this.changed.size === 0) return;
    const ms = [...this.changed].sort((a, b) => a - b);
    this.changed.clear();
    for (const l of [...this.listeners]) {
      const mine = l.wants ? ms.filter((m) => l.wants(m)) : ms;
      if (mine.length > 0) l.fn(mine);
    }
  }

  /**
   * An `info` message (text or object). Returns true when the page must reload: the message
   * carries a version other than the first one this page saw (a newer core took over). The info
   * listeners are called otherwise.
   */
  handleInfo(data) {
    const msg = typeof data === 'string' ? parseMessage(data) : data;
    if (!msg) return false;
    this.info = msg;
    if (typeof msg.version === 'string' && msg.version !== '') {
      if (this.firstVersion === null) this.firstVersion = msg.version;
      else if (msg.version !== this.firstVersion) return true;
    }
    for (const fn of [...this.infoListeners]) fn(msg);
    return false;
  }

  /** An `alarm` message (text or object): handed to the alarm listeners. */
  handleAlarm(data) {
    const msg = typeof data === 'string' ? parseMessage(data) : data;
    if (!msg || !machineOf(msg)) return;
    for (const fn of [...this.alarmListeners]) fn(msg);
  }

  /** The stream failed: info listeners learn it with null (the browser reconnects by itself). */
  streamFailed() {
    for (const fn of [...this.infoListeners]) fn(null);
  }
}

/** The version counter of layout `name` in an info message (0 when absent). */
export function layoutVerOf(info, name) {
  const lv = info && typeof info === 'object' ? info.layoutVer : null;
  const v = lv && typeof lv === 'object' ? lv[name] : undefined;
  return Number.isFinite(v) ? v : 0;
}

/**
 * Watches one layout's version across info messages: the returned function takes each info
 * message and answers true when the layout changed since the first message (load it again).
 */
export function layoutWatcher(name) {
  let seen = null;
  return (info) => {
    if (!info) return false;
    const v = layoutVerOf(info, name);
    const changed = seen !== null && v !== seen;
    seen = v;
    return changed;
  };
}
