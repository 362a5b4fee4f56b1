// The page's live store `DC`: machines, last info and listeners (lib/live.js), fed from the one
// event stream this browser shares between its pages.
//
// The stream is held, in this order of choice, by
//   1. a SharedWorker (/live-worker.js) that every page of the browser joins;
//   2. where SharedWorker is missing (or its worker does not answer within ANSWER_MS), the page
//      elected through a Web Lock, which relays the stream to the others over a BroadcastChannel;
//   3. where neither exists, the page itself.
// The worker, lock and channel names carry the core's version (from /api/info), so pages of a
// newer core never join a holder of an older one. Whatever holds the stream, this page gets the
// same messages (see lib/live-hub.js) and merges them itself.
import { pacedFrames } from '../lib/delivery-pace.js';
import { LiveStore, parseMessage } from '../lib/live.js';
import { ANSWER_MS, LiveHub, liveName } from '../lib/live-hub.js';

/**
 * The live store of this page. `connect()` joins the stream; `mode` tells who holds it. Changes
 * are delivered in animation frames, after a short hold for the messages that follow and at most
 * one per gap while they keep coming (lib/delivery-pace.js).
 */
export const DC = new LiveStore({
  schedule: pacedFrames({
    frame: (fn) => requestAnimationFrame(fn),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    now: () => performance.now(),
  }),
});
DC.es = null;
Object.defineProperty(DC, 'mode', { get: () => (DC.es ? DC.es.mode : '') });
DC.connect = (opts) => connectLive(DC, opts);

// The core's version, or '' when the core does not answer within INFO_MS (the stream then
// tells the version, and the page joins the holder of no version).
const INFO_MS = 5000;
async function coreVersion(infoUrl) {
  const ac = new AbortController();
  const timer = setTimeout(() => ac.abort(), INFO_MS);
  try {
    const res = await fetch(infoUrl, { cache: 'no-store', signal: ac.signal });
    const info = await res.json();
    return info && typeof info.version === 'string' ? info.version : '';
  } catch {
    return '';
  } finally {
    clearTimeout(timer);
  }
}

function newHub(url, version) {
  return new LiveHub({
    open: (u) => new EventSource(u),
    url,
    version,
    now: () => Date.now(),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (t) => clearTimeout(t),
    setRepeat: (fn, ms) => setInterval(fn, ms),
    clearRepeat: (t) => clearInterval(t),
  });
}

// What the page does with each message of the stream's holder.
function handlerFor(store) {
  let reloading = false;
  const reload = () => {
    if (reloading) return;
    reloading = true;
    location.reload();
  };
  return (msg) => {
    if (reloading || !msg || typeof msg !== 'object') return;
    if (msg.t === 'ev') {
      if (msg.type === 'info') {
        if (store.handleInfo(msg.data)) reload();
      } else if (msg.type === 'data') {
        store.handleData(msg.data);
      } else if (msg.type === 'alarm') {
        store.handleAlarm(msg.data);
      }
    } else if (msg.t === 'err') {
      store.streamFailed();
    } else if (msg.t === 'snap') {
      if (typeof msg.info === 'string' && store.handleInfo(msg.info)) {
        reload();
        return;
      }
      for (const d of Array.isArray(msg.data) ? msg.data : []) store.handleData(d);
      if (msg.down) store.streamFailed();
    }
  };
}

// Joins the shared worker; resolves to the transport, or null when there is no worker or it
// stays silent for ANSWER_MS.
function viaWorker(name, handle) {
  return new Promise((resolve) => {
    let worker;
    try {
      worker = new SharedWorker('/live-worker.js', { type: 'module', name });
    } catch {
      resolve(null);
      return;
    }
    const port = worker.port;
    let answered = false;
    const transport = {
      mode: 'worker',
      close() {
        try {
          port.postMessage({ t: 'bye' });
        } catch { /* closed already */ }
        port.close();
      },
    };
    const giveUp = () => {
      if (answered) return;
      answered = true;
      port.onmessage = null;
      port.close();
      resolve(null);
    };
    const timer = setTimeout(giveUp, ANSWER_MS);
    worker.onerror = () => {
      clearTimeout(timer);
      giveUp();
    };
    port.onmessage = (e) => {
      if (!answered) {
        answered = true;
        clearTimeout(timer);
        resolve(transport);
      }
      const msg = e.data;
      if (msg && msg.t === 'ping') port.postMessage({ t: 'pong' });
      else handle(msg);
    };
    port.start();
    port.postMessage({ t: 'hello' });
  });
}

// One page, elected through a Web Lock, holds the stream and relays it over a BroadcastChannel.
// A page that joins asks the holder for a snapshot; until it has one it takes only full data
// messages (those a newly elected holder's stream starts with), since partial ones patch a
// state it does not have.
function viaLock(name, handle, url, version) {
  const id = Date.now().toString(36) + Math.random().toString(36).slice(2);
  const channel = new BroadcastChannel(name);
  let synced = false;
  let hub = null;
  let channelPeer = null;
  let release = null;
  const transport = {
    mode: 'follower',
    close() {
      if (hub) hub.stream.stop();
      channel.close();
      if (release) release();
    },
  };
  channel.onmessage = (e) => {
    const msg = e.data;
    if (!msg || typeof msg !== 'object') return;
    if (hub) {
      if (msg.t === 'hello') hub.receive(channelPeer, { t: 'hello', id: msg.id });
      return;
    }
    if (msg.t === 'snap') {
      if (synced || msg.to !== id) return;
      synced = true;
    } else if (msg.t === 'ev' && msg.type === 'data' && !synced) {
      const d = parseMessage(msg.data);
      if (!d || d.full !== true) return;
    } else if (msg.t === 'hello' || msg.t === 'ping') {
      return;
    }
    handle(msg);
  };
  channel.postMessage({ t: 'hello', id });
  navigator.locks.request(name, () => new Promise((r) => {
    release = r;
    hub = newHub(url, version);
    transport.mode = 'leader';
    const local = hub.add({ keep: true, post: handle });
    channelPeer = hub.add({ keep: true, post: (m) => channel.postMessage(m) });
    hub.receive(local, { t: 'hello' });
  })).catch(() => { /* the page is going away */ });
  return transport;
}

function viaOwn(handle, url, version) {
  const hub = newHub(url, version);
  const local = hub.add({ keep: true, post: handle });
  hub.receive(local, { t: 'hello' });
  return { mode: 'own', close: () => hub.stream.stop() };
}

/**
 * Connects the store to the browser's shared stream (again, when connected already). Options:
 * `url` of the stream, `infoUrl` for the core's version. Resolves to the transport.
 */
export async function connectLive(store, { url = '/api/events', infoUrl = '/api/info' } = {}) {
  if (store.es) store.es.close();
  store.es = null;
  const version = await coreVersion(infoUrl);
  if (version && store.firstVersion === null) store.firstVersion = version;
  const name = liveName(version);
  const handle = handlerFor(store);
  let transport = typeof SharedWorker === 'function' ? await viaWorker(name, handle) : null;
  if (!transport) {
    const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
    transport = locks && typeof locks.request === 'function' && typeof BroadcastChannel === 'function'
      ? viaLock(name, handle, url, version)
      : viaOwn(handle, url, version);
  }
  store.es = transport;
  addEventListener('pagehide', () => transport.close(), { once: true });
  // A page restored from the back-forward cache said goodbye already: start afresh.
  addEventListener('pageshow', (e) => {
    if (e.persisted) location.reload();
  });
  return transport;
}
