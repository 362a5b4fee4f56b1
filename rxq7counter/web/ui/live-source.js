// The live data the overlay draws from: the merged machine records and subscriptions to their
// changes, the info messages and the alarms. Pages and stages take live data only from here, so
// the way the page reaches the event stream can change in this one place.
//
// Today each page holds its own store (LiveStore of lib/live.js) fed by one EventSource, with the
// changed machines delivered once per animation frame.

import { LiveStore } from '../lib/live.js';

let store = null;
let es = null;

function theStore() {
  if (!store) store = new LiveStore({ schedule: (fn) => requestAnimationFrame(fn) });
  return store;
}

/** Opens the event stream once; later calls do nothing. */
export function connect() {
  const s = theStore();
  if (es) return;
  es = new EventSource('/api/events');
  es.addEventListener('info', (e) => { if (s.handleInfo(e.data)) location.reload(); });
  es.addEventListener('data', (e) => s.handleData(e.data));
  es.addEventListener('alarm', (e) => s.handleAlarm(e.data));
  es.onerror = () => s.streamFailed();
}

/** The merged record of machine m (1–4), created empty when missing. */
export function machine(m) {
  return theStore().M(m);
}

/** The last info message, or null. */
export function info() {
  return theStore().info;
}

/** Called with the sorted list of machines changed since the last call; returns unsubscribe. */
export function onData(fn) {
  return theStore().onData(fn);
}

/** Called with each info message, and with null when the stream fails; returns unsubscribe. */
export function onInfo(fn) {
  return theStore().onInfo(fn);
}

/** Called with each alarm message; returns unsubscribe. */
export function onAlarm(fn) {
  return theStore().onAlarm(fn);
}

/** The source as one object, the form a Stage takes. */
export const liveSource = { connect, machine, info, onData, onInfo, onAlarm };
