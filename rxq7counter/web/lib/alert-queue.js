// The alert widget's toasts: the look of each kind from the widget's properties, and the queue
// that shows one toast at a time with at most MAX_WAITING behind it (the oldest dropped).

import { ALERT_KINDS } from './alert-events.js';
import { fillTemplateWith } from './template.js';
import { num, str } from './values.js';

/** At most this many toasts wait behind the one shown. */
export const MAX_WAITING = 5;

/** The longest and shortest time a toast stays, in ms. */
export const MAX_TOAST_MS = 30000;
export const MIN_TOAST_MS = 500;

/** The property key of a kind's setting: kindKey('end', 'Text') → "endText". */
export const kindKey = (kind, what) => kind + what;

/**
 * The toast of an event for the widget's properties and the machine record, or null when the
 * kind is switched off: { kind, text, color, bg, ms, enter, sound }.
 */
export function toastOf(event, props, rec, now) {
  const p = props && typeof props === 'object' ? props : {};
  const kind = event && ALERT_KINDS.includes(event.kind) ? event.kind : '';
  if (!kind || p[kindKey(kind, 'On')] !== true) return null;
  const text = fillTemplateWith(str(p[kindKey(kind, 'Text')]), rec, event.fields, { now });
  const ms = Math.min(MAX_TOAST_MS, Math.max(MIN_TOAST_MS, num(p[kindKey(kind, 'Ms')], 3000)));
  return {
    kind,
    text,
    color: str(p[kindKey(kind, 'Color')]),
    bg: str(p[kindKey(kind, 'Bg')]),
    ms,
    enter: str(p[kindKey(kind, 'Enter')]),
    sound: str(p[kindKey(kind, 'Sound')]),
  };
}

/** One toast shown at a time; `push` queues, `next` takes the following one (or null). */
export class AlertQueue {
  constructor() {
    this.waiting = [];
    this.dropped = 0;
  }

  push(toast) {
    this.waiting.push(toast);
    while (this.waiting.length > MAX_WAITING) {
      this.waiting.shift();
      this.dropped++;
    }
  }

  next() {
    return this.waiting.shift() || null;
  }

  clear() {
    this.waiting = [];
  }
}
