// The Bluetooth relay's clock, run as a dedicated worker: a console window that is minimised or
// covered has its page timers slowed to one a second and, after five minutes, one a minute —
// longer than the core waits before it takes the relay as gone. A worker's timers keep time.
// Messages: {id, ms} arms timer id, {id, clear: true} drops it; the worker posts id when it fires.
const timers = new Map();

self.onmessage = (e) => {
  const d = e.data || {};
  if (d.clear) {
    clearTimeout(timers.get(d.id));
    timers.delete(d.id);
    return;
  }
  timers.set(d.id, setTimeout(() => {
    timers.delete(d.id);
    self.postMessage(d.id);
  }, d.ms));
};
