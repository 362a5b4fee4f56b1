// The holder of a browser's one event stream. Streaming software runs many overlay pages in one
// browser, and HTTP/1.1 allows six connections per host: with a stream per page the seventh page
// never loads. So one holder (the shared worker, or the page elected through a Web Lock) keeps
// the EventSource, forwards every raw stream message to its peers (the pages) and hands a page
// that joins late a snapshot: the last info and the merged machine records, as full data
// messages. Each page merges the raw messages itself, so its caches stay incremental.
//
// No DOM here: the holder gets `open(url)` (returns an EventSource) and its timers injected, so
// node tests drive it with a scripted stream and a manual clock.
//
// Messages from the holder to a peer:  {t:'snap', to, info, data, down}, {t:'ev', type, data},
//   {t:'err'} (the stream failed: info null), {t:'ping'}.
// Messages from a peer to the holder:  {t:'hello', id}, {t:'pong'}, {t:'bye'}.

import { applyData, machineOf, MACHINES, newMachine, parseMessage } from './live.js';

/** How often the holder pings its peers, and how long a silent peer is kept. */
export const PING_MS = 10000;
export const DROP_MS = 30000;
/** How long a page waits for the shared worker's first answer before it falls back. */
export const ANSWER_MS = 3000;
/** Waits before reopening a stream the server closed (refused, e.g. too many streams open). */
export const BACKOFF_MS = [1000, 2000, 4000, 8000, 15000, 30000];

const CLOSED = 2; // EventSource.CLOSED

/** The name of the worker, lock and channel of one core version. */
export function liveName(version) {
  return 'kvr-live ' + (typeof version === 'string' ? version : '');
}

/** The version a worker name carries ('' when none). */
export function versionOfName(name) {
  return typeof name === 'string' && name.startsWith('kvr-live ') ? name.slice(9) : '';
}

/** The full data message that rebuilds machine m's record in a page that has nothing yet. */
export function fullMessage(m, record) {
  const rec = record && typeof record === 'object' ? record : newMachine();
  return {
    m,
    epoch: rec.epoch,
    settings: rec.settings,
    stats: rec.stats,
    history: rec.history,
    points: rec.points,
    conn: rec.conn,
    full: true,
    carry: rec.carry,
    carryCycle: rec.carryCycle,
    carryTenjo: rec.carryTenjo,
    histFrom: 0,
    ptFrom: 0,
  };
}

/**
 * Keeps one EventSource open: every `info`, `data` and `alarm` message goes to onMessage(type,
 * text), every error to onError(). The browser reconnects a dropped stream by itself; a stream
 * that ends closed (the server answered other than 200) is reopened after a growing wait.
 */
export class StreamHolder {
  constructor({ open, url = '/api/events', onMessage, onError, onOpen = () => {}, setTimer, clearTimer }) {
    this.open = open;
    this.url = url;
    this.onMessage = onMessage;
    this.onError = onError;
    this.onOpen = onOpen;
    this.setTimer = setTimer;
    this.clearTimer = clearTimer;
    this.es = null;
    this.retry = null;
    this.failures = 0;
  }

  get running() {
    return this.es !== null || this.retry !== null;
  }

  start() {
    if (this.running) return;
    this.connect();
  }

  connect() {
    this.retry = null;
    const es = this.open(this.url);
    this.es = es;
    for (const type of ['info', 'data', 'alarm']) {
      es.addEventListener(type, (e) => {
        if (this.es === es) this.onMessage(type, e.data);
      });
    }
    es.addEventListener('open', () => {
      if (this.es !== es) return;
      this.failures = 0;
      this.onOpen();
    });
    es.addEventListener('error', () => {
      if (this.es !== es) return;
      this.onError();
      if (es.readyState === CLOSED) {
        es.close();
        this.es = null;
        const wait = BACKOFF_MS[Math.min(this.failures, BACKOFF_MS.length - 1)];
        this.failures++;
        this.retry = this.setTimer(() => this.connect(), wait);
      }
    });
  }

  stop() {
    if (this.es) this.es.close();
    this.es = null;
    if (this.retry !== null) this.clearTimer(this.retry);
    this.retry = null;
  }
}

/**
 * The hub: a stream, the merged state and the peers. A peer is {post(msg)}; `keep` peers (the
 * page's own store, a broadcast channel) are never pinged or dropped. The stream runs while the
 * hub has peers; a version other than `version` in an info message is forwarded (the pages
 * reload) and then ends the stream, so an old holder never outlives a core upgrade.
 */
export class LiveHub {
  constructor({ open, url, version = '', now, setTimer, clearTimer, setRepeat, clearRepeat }) {
    this.version = version;
    this.now = now;
    this.setRepeat = setRepeat;
    this.clearRepeat = clearRepeat;
    this.machines = new Map();
    this.info = null; // the last info text
    this.down = false;
    this.retired = false;
    this.peers = new Set();
    this.pinger = null;
    this.stream = new StreamHolder({
      open, url, setTimer, clearTimer,
      onMessage: (type, text) => this.message(type, text),
      onError: () => this.failed(),
    });
  }

  /** Adds a peer and returns it; its first message (hello) gets the snapshot. */
  add(peer) {
    peer.seen = this.now();
    this.peers.add(peer);
    if (!peer.keep && this.pinger === null) this.pinger = this.setRepeat(() => this.ping(), PING_MS);
    return peer;
  }

  remove(peer) {
    this.peers.delete(peer);
    if (![...this.peers].some((p) => !p.keep) && this.pinger !== null) {
      this.clearRepeat(this.pinger);
      this.pinger = null;
    }
    if (this.peers.size === 0) {
      // Nobody listens: the stream ends, and what it told is forgotten, since the next stream
      // starts with a full burst.
      this.stream.stop();
      this.machines.clear();
      this.info = null;
      this.down = false;
    }
  }

  /** A message from a peer. */
  receive(peer, msg) {
    if (!this.peers.has(peer)) return;
    peer.seen = this.now();
    const t = msg && typeof msg === 'object' ? msg.t : '';
    if (t === 'hello') {
      peer.post(this.snapshot(msg.id));
      if (!this.retired) this.stream.start();
    } else if (t === 'bye') {
      this.remove(peer);
    }
  }

  /** The snapshot for a page that joins: last info, merged records, whether the stream is down. */
  snapshot(to) {
    const data = [];
    for (const m of MACHINES) {
      const rec = this.machines.get(m);
      if (rec) data.push(fullMessage(m, rec));
    }
    return { t: 'snap', to: to === undefined ? null : to, info: this.info, data, down: this.down };
  }

  message(type, text) {
    this.down = false;
    if (type === 'data') {
      const msg = parseMessage(text);
      const m = machineOf(msg);
      if (m) {
        let rec = this.machines.get(m);
        if (!rec) this.machines.set(m, (rec = newMachine()));
        applyData(rec, msg);
      }
    } else if (type === 'info') {
      const msg = parseMessage(text);
      if (msg) this.info = text;
      if (msg && this.version && typeof msg.version === 'string' && msg.version !== '' && msg.version !== this.version) {
        this.broadcast({ t: 'ev', type, data: text });
        this.retired = true;
        this.stream.stop();
        return;
      }
    }
    this.broadcast({ t: 'ev', type, data: text });
  }

  failed() {
    this.down = true;
    this.broadcast({ t: 'err' });
  }

  /** Pings every peer that can answer and drops those silent for DROP_MS. */
  ping() {
    const now = this.now();
    for (const p of [...this.peers]) {
      if (p.keep) continue;
      if (now - p.seen > DROP_MS) this.remove(p);
      else p.post({ t: 'ping' });
    }
  }

  broadcast(msg) {
    for (const p of [...this.peers]) {
      try {
        p.post(msg);
      } catch {
        this.remove(p); // a port that cannot take messages any more
      }
    }
  }
}
