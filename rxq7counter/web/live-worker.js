// The shared worker that holds the browser's one event stream for all its pages (see
// lib/live-hub.js). Its name carries the core's version: pages of a newer core start a worker of
// their own, and this one ends its stream once the stream reports another version.
import { LiveHub, versionOfName } from '/lib/live-hub.js';

const hub = new LiveHub({
  open: (url) => new EventSource(url),
  version: versionOfName(self.name),
  now: () => Date.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (t) => clearTimeout(t),
  setRepeat: (fn, ms) => setInterval(fn, ms),
  clearRepeat: (t) => clearInterval(t),
});

// Reachable from the browser's developer tools (and the tests) as kvrHub.
self.kvrHub = hub;

self.addEventListener('connect', (e) => {
  const port = e.ports[0];
  const peer = hub.add({ post: (msg) => port.postMessage(msg) });
  port.onmessage = (ev) => hub.receive(peer, ev.data);
  port.start();
});
