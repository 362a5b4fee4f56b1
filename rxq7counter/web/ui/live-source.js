// The live data the overlay draws from: the merged machine records and subscriptions to their
// changes, the info messages and the alarms. Pages and stages take live data only from here.
//
// The records are the page's live store `DC` (ui/live-store.js), which joins the one event stream
// this browser shares between its pages; changed machines are delivered in animation frames
// (after a short hold, at most one per gap while changes keep coming: lib/delivery-pace.js), and
// a newer core reloads the page.

import { DC } from './live-store.js';

let connected = false;

/** Joins the shared event stream once; later calls do nothing. */
export function connect() {
  if (connected) return;
  connected = true;
  DC.connect();
}

/** The merged record of machine m (1–4), created empty when missing. */
export function machine(m) {
  return DC.M(m);
}

/** The last info message, or null. */
export function info() {
  return DC.info;
}

/**
 * Called with the sorted list of machines changed since the last call (only those `wants(m)`
 * accepts, when given: no frame is drawn for the others); returns unsubscribe.
 */
export function onData(fn, wants) {
  return DC.onData(fn, wants);
}

/** Called with each info message, and with null when the stream fails; returns unsubscribe. */
export function onInfo(fn) {
  return DC.onInfo(fn);
}

/** Called with each alarm message; returns unsubscribe. */
export function onAlarm(fn) {
  return DC.onAlarm(fn);
}

/** The source as one object, the form a Stage takes. */
export const liveSource = { connect, machine, info, onData, onInfo, onAlarm };
