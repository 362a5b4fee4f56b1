// The stage's motion: a widget's entrance and glow pulses when a bonus starts, and numbers that
// count. The choices are lib/motion.js; this module runs them with the Web Animations API
// (finite, transform and opacity only) and, for counts, a few animation frames that change one
// text node inside the widget's contained box.
//
// Nothing old moves: the first record a widget draws, a record of another epoch (a load, reset
// or undo) and another machine model only remember what they show.

import { runningPeriod } from '../lib/alert-events.js';
import { fieldCounts, fieldValue, fmtFieldValue } from '../lib/fields.js';
import { countMs, countsChange, countValue, enterMs, entranceFrames, glowPulses } from '../lib/motion.js';
import { safeColor } from '../lib/frame.js';
import { ghostText, segmentText, cutText, showsGhost } from '../lib/text-look.js';
import { settingsOf, statsOf } from '../lib/machine-record.js';
import { num, str } from '../lib/values.js';
import { el } from './dom.js';

const moves = (item) => !item.ctx || item.ctx.motionOn !== false;

// What decides whether a change is new: the epoch and the machine model.
export const originOf = (rec) => num(rec && rec.epoch, -1) + '\u0000' + str(settingsOf(rec).machineName) + '\u0000' + str(statsOf(rec).machineName);

/** Plays an entrance on `target` (its previous one cancelled); the animation, or null. */
export function playEntrance(target, kind, ms) {
  const frames = entranceFrames(kind);
  const d = enterMs(ms);
  if (!frames || d <= 0 || typeof target.animate !== 'function') return null;
  if (target.kvrEnter) target.kvrEnter.cancel();
  const a = target.animate(frames, { duration: d, easing: 'ease-out' });
  target.kvrEnter = a;
  a.onfinish = () => { if (target.kvrEnter === a) target.kvrEnter = null; };
  return a;
}

// The glow layer of a widget: an inset glow drawn once, whose opacity pulses.
function glowLayer(item, color) {
  let g = item.glow;
  if (!g) {
    g = el('div', 'glow-pulse');
    item.glow = g;
  }
  if (g.parentNode !== item.el) item.el.append(g);
  const c = safeColor(color) || '#ffd23a';
  if (g.kvrColor !== c) {
    g.kvrColor = c;
    g.style.boxShadow = 'inset 0 0 18px 6px ' + c + ', 0 0 0 3px ' + c;
  }
  return g;
}

function playGlow(item, p) {
  const pulse = glowPulses(p.glowPulses);
  if (!pulse || typeof item.el.animate !== 'function') return;
  const g = glowLayer(item, p.pulseColor);
  if (g.kvrPulse) g.kvrPulse.cancel();
  g.kvrPulse = g.animate(pulse.frames, { duration: 700, iterations: pulse.iterations, easing: 'ease-in-out' });
}

/**
 * Follows the running period of a widget's record: when a bonus (BIG, REG or CT) starts, plays
 * the widget's entrance and glow pulses. In the editor a change of the motion properties plays
 * them once as a preview.
 */
export function followPhase(item, p, rec, editor) {
  const period = runningPeriod(statsOf(rec));
  const origin = originOf(rec);
  const was = item.phase;
  item.phase = { period, origin };
  if (!moves(item)) return;
  if (editor) {
    const look = JSON.stringify([p.enter, p.enterMs, p.glowPulses, p.pulseColor]);
    const before = item.motionLook;
    item.motionLook = look;
    if (before === undefined || before === look) return;
  } else if (!was || was.origin !== origin || !period || period === was.period) {
    return;
  }
  playEntrance(item.el, p.enter, p.enterMs);
  playGlow(item, p);
}

function stopCount(item) {
  const c = item.count;
  if (c && c.frame) cancelAnimationFrame(c.frame);
  if (c) c.frame = 0;
}

// One step of a count: the value now, as the widget's text (and unlit segments).
function showCount(item, c, value) {
  c.shown = value;
  const text = cutText(segmentText(fmtFieldValue(c.field, value, c.opts), c.opts.font));
  const { parts } = item;
  if (parts.text.firstChild && parts.text.firstChild.nodeType === 3 && parts.text.childNodes.length === 1) {
    parts.text.firstChild.data = text;
  } else {
    parts.text.textContent = text;
  }
  if (c.ghost) parts.ghost.textContent = ghostText(text);
}

/**
 * A value widget's number after drawing `text`: with counting on, a change within the same
 * origin moves from the value shown to the new one over the widget's count time (at most
 * 400 ms), ending on exactly the text drawn. The first draw, another epoch, another machine
 * model and a change below MIN_COUNT_STEP show the new value at once.
 */
export function followCount(item, p, rec, opts, editor) {
  if (p.count !== true || editor || !moves(item)) {
    if (item.count) stopCount(item);
    item.count = null;
    return;
  }
  const value = fieldValue(p.field, rec, opts);
  const origin = originOf(rec);
  const was = item.count;
  const ms = countMs(p.countMs);
  const counts = ms > 0 && fieldCounts(p.field, p) && Number.isInteger(value);
  if (was && was.origin === origin && was.to === value) return;
  const from = was && Number.isInteger(was.shown) ? was.shown : was && was.to;
  if (!counts || !was || was.origin !== origin || !countsChange(from, value)) {
    stopCount(item);
    item.count = { origin, to: value, shown: value, frame: 0 };
    return;
  }
  stopCount(item);
  const c = {
    origin, from, to: value, shown: from, field: p.field, opts, ms, start: 0, frame: 0,
    ghost: showsGhost(p), final: [item.parts.text.textContent, item.parts.ghost.textContent],
  };
  item.count = c;
  const step = (t) => {
    if (item.count !== c) return;
    if (!c.start) c.start = t;
    const elapsed = t - c.start;
    if (elapsed >= c.ms) {
      c.frame = 0;
      c.shown = c.to;
      item.parts.text.textContent = c.final[0];
      if (c.ghost) item.parts.ghost.textContent = c.final[1];
      return;
    }
    showCount(item, c, countValue(c.from, c.to, elapsed, c.ms));
    c.frame = requestAnimationFrame(step);
  };
  showCount(item, c, from);
  c.frame = requestAnimationFrame(step);
}
