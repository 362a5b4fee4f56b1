// The alert widget: on-stream toasts for the events of lib/alert-events.js, one at a time with a
// short queue behind it (lib/alert-queue.js), each with its entrance and, when chosen, a sound
// of the core's SE folder at the widget's volume. A browser that does not let the page play yet
// stays silent without an error. In the editor it shows a sample of its first toast kind that
// is on, and plays that toast's entrance again when its look changes.
//
// The element carries `data-alert` (JSON: the toast shown, the last one shown, how many wait, have
// been shown and were dropped)
// for tests and tools.

import { ALERT_KINDS, AlertEvents } from '../lib/alert-events.js';
import { AlertQueue, toastOf } from '../lib/alert-queue.js';
import { clampNum, colorOr, innerSize, MAX_PX, safeColor } from '../lib/frame.js';
import { soundUrl } from '../lib/sound-files.js';
import { canvasFont, fitFontSize, textLines } from '../lib/text-look.js';
import { num } from '../lib/values.js';
import { el } from './dom.js';
import { playEntrance } from './motion.js';
import { measure, px, setFont, setShown, setStyle } from './style.js';

// What a sample toast shows in the editor, by kind.
const SAMPLE = {
  start: { type: 'BIG', ren: '1' }, end: { type: 'BIG', gain: '+312', ren: '2' }, chain: { ren: '5', type: 'BIG' },
  near: { left: '100' }, high: { high: '+1500' }, cd: { name: '32G' },
};

/** Builds the alert's parts: the toast box and its text, hidden until a toast comes. */
export function createAlert(e, parts) {
  parts.toast = el('div', 'al-toast');
  parts.text = el('div', 'al-text');
  parts.toast.append(parts.text);
  setShown(parts.toast, false);
  e.append(parts.toast);
  parts.events = new AlertEvents();
  parts.queue = new AlertQueue();
  parts.current = null;
  parts.timer = 0;
  parts.shownCount = 0;
  parts.lastText = '';
}

function report(item) {
  const { parts } = item;
  item.el.setAttribute('data-alert', JSON.stringify({
    shown: parts.current ? parts.current.text : '', kind: parts.current ? parts.current.kind : '',
    last: parts.lastText, waiting: parts.queue.waiting.length, count: parts.shownCount, dropped: parts.queue.dropped,
  }));
}

function playSound(path, volume) {
  if (!path) return;
  try {
    const a = new Audio(soundUrl('/se/', path));
    a.volume = Math.min(1, Math.max(0, num(volume, 0.8)));
    const p = a.play();
    if (p && p.catch) p.catch(() => {}); // not allowed yet, or no such file: silent
  } catch {
    // no audio in this browser
  }
}

// Draws a toast into the box: its colours, its text fitted to the widget.
function drawToast(item, p, fr, t) {
  const { w, parts } = item;
  const inner = innerSize(clampNum(w.w, 1, 16384, 100), clampNum(w.h, 1, 16384, 100), fr, 4);
  const pad = Math.max(4, Math.round(inner.h * 0.12));
  const lines = textLines(t.text);
  let wide = 0;
  for (const l of lines) wide = Math.max(wide, measure(l, canvasFont(p.font, p.bold, false, 100)));
  const size = fitFontSize(p.fontSize, t.text, wide, lines.length, inner.w - 2 * pad, inner.h - 2 * pad);
  parts.text.textContent = t.text;
  setFont(parts.text, p.font, p.bold, false, size);
  setStyle(parts.text, 'color', colorOr(t.color, '#ffffff'));
  setStyle(parts.toast, 'backgroundColor', safeColor(t.bg) || 'transparent');
  setStyle(parts.toast, 'borderRadius', px(clampNum(p.toastRadius, 0, MAX_PX, 14)));
  setStyle(parts.toast, 'padding', '0 ' + px(pad));
  setShown(parts.toast, true);
}

// Shows the next waiting toast (or hides the box when none waits).
function showNext(item, p, fr) {
  const { parts } = item;
  clearTimeout(parts.timer);
  parts.timer = 0;
  const t = parts.queue.next();
  parts.current = t;
  if (!t) {
    setShown(parts.toast, false);
    report(item);
    return;
  }
  parts.shownCount++;
  parts.lastText = t.text;
  drawToast(item, p, fr, t);
  if (item.ctx.motionOn !== false) playEntrance(parts.toast, t.enter, 450);
  playSound(t.sound, p.volume);
  report(item);
  parts.timer = setTimeout(() => showNext(item, item.lastProps || p, item.lastFrame || fr), t.ms);
}

function drawSample(item, p, fr, rec) {
  const kind = ALERT_KINDS.find((k) => p[k + 'On'] === true) || 'start';
  const t = toastOf({ kind, fields: { machine: '機種名', ...SAMPLE[kind] } }, { ...p, [kind + 'On']: true }, rec, Date.now());
  const sig = JSON.stringify([t, item.w.w, item.w.h, p.font, p.bold, p.fontSize, p.toastRadius]);
  if (sig === item.sig) return;
  const first = item.sig === null && item.sampled !== true;
  item.sig = sig;
  item.sampled = true;
  drawToast(item, p, fr, t);
  if (!first && item.ctx.motionOn !== false) playEntrance(item.parts.toast, t.enter, 450);
}

/** Draws the alert for a machine record: new events queue their toasts, the first one shows. */
export function drawAlert(item, p, fr, rec, editor) {
  if (editor) {
    drawSample(item, p, fr, rec);
    return;
  }
  const { parts } = item;
  item.lastProps = p;
  item.lastFrame = fr;
  for (const ev of parts.events.data(rec, rec, p)) {
    const t = toastOf(ev, p, rec, Date.now());
    if (t) parts.queue.push(t);
  }
  if (!parts.current && parts.queue.waiting.length) showNext(item, p, fr);
  else report(item);
}
