// The stage's motion: a widget's entrance and glow pulses when a bonus starts, and numbers that
// count. The choices are lib/motion.js; this module runs them with the Web Animations API
// (finite, transform and opacity only); a counting number moves a strip of its values.
//
// Nothing old moves: the first record a widget draws, a record of another epoch (a load, reset
// or undo) and another machine model only remember what they show.

import { runningPeriod } from '../lib/alert-events.js';
import { fieldCounts, fieldValue, fmtFieldValue } from '../lib/fields.js';
import { countMs, countsChange, countSteps, enterMs, entranceFrames, glowPulses, stepAt, stripFrames } from '../lib/motion.js';
import { safeColor } from '../lib/frame.js';
import { ghostText, segmentText, cutText, showsGhost } from '../lib/text-look.js';
import { settingsOf, statsOf } from '../lib/machine-record.js';
import { num, str } from '../lib/values.js';
import { el } from './dom.js';
import { setStyle } from './style.js';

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

// A counting number is drawn as a strip: every value of the count laid out once, one line per
// step, in a clipped layer over the widget's text, and moved by a stepped transform on the
// compositor — no text changes and no layout while it counts. The widget's own text holds the
// final value from the start (what screen readers read) and is transparent while the strip
// shows. When the count ends the strip stays where its last step put it, on the final value,
// so the end costs the main thread nothing; the next draw of the widget that does not count
// shows the text again (a draw that lays the widget out anyway).

// A strip layer of the value cell (of its text or of its unlit segments), made once and kept,
// placed before `before` (the unlit segments' strip lies under the text's) or last.
function stripLayer(item, key, before = null) {
  const strips = item.parts.strips || (item.parts.strips = {});
  let s = strips[key];
  if (!s) {
    const layer = el('div', 'tl-roll');
    layer.setAttribute('aria-hidden', 'true');
    const clip = el('div', 'tl-roll-clip');
    const tape = el('div', 'tl-roll-tape');
    clip.append(tape);
    layer.append(clip);
    s = { layer, tape };
    strips[key] = s;
  }
  const { cell } = item.parts;
  if (s.layer.parentNode !== cell || (before && s.layer.nextSibling !== before)) cell.insertBefore(s.layer, before);
  return s;
}

// What a strip takes from the text it stands for: all the look the stage gives a text layer.
const LOOK = ['fontFamily', 'fontWeight', 'fontStyle', 'fontSize', 'justifyContent', 'alignItems', 'textAlign', 'color', 'textShadow'];
const looksLike = (layer, under) => LOOK.every((k) => layer.style[k] === under.style[k]);
const takeLook = (layer, under) => {
  for (const k of LOOK) setStyle(layer, k, under.style[k]);
};

// Lays the strip out with `steps` (its last one: the text drawn) in the look of `under`, shows
// it in place of `under` and starts it; answers what the count shows it by.
function playStrip(s, under, steps, frames, timing) {
  takeLook(s.layer, under);
  const lines = [...steps.slice(0, -1), under.textContent];
  const text = lines.join('\n');
  if (s.tape.textContent !== text) s.tape.textContent = text;
  s.tape.style.transform = frames[frames.length - 1].transform;
  s.tape.style.opacity = '1';
  under.classList.add('tl-counted');
  return { s, under, last: lines[lines.length - 1], anim: s.tape.animate(frames, timing) };
}

// Shows the widget's own text again in place of its strips.
function restOnText(item) {
  const { parts } = item;
  for (const s of Object.values(parts.strips || {})) s.tape.style.opacity = '';
  parts.text.classList.remove('tl-counted');
  if (parts.ghost) parts.ghost.classList.remove('tl-counted');
}

const running = (c) => !!c.shows && c.shows.some((x) => x.anim.playState === 'running');

function stopCount(item) {
  const c = item.count;
  if (c && c.shows) for (const x of c.shows) x.anim.cancel();
  if (c && c.shows) restOnText(item);
  if (c) c.shows = null;
}

// The value a count shows now: the step its strip is at, or its final value once it is over.
function shownNow(c) {
  const a = c.shows && c.shows[0].anim;
  const t = a && a.playState === 'running' && typeof a.currentTime === 'number' ? a.currentTime / c.ms : 1;
  return t < 1 ? stepAt(c.steps, Math.max(0, t)) : c.to;
}

// A redraw of the same value: the strips take the text's new look while they count; once the
// count is over a text that no longer looks like them shows again.
function keepLook(item, c) {
  if (!c.shows) return;
  const moving = running(c);
  for (const x of c.shows) {
    if (looksLike(x.s.layer, x.under) && x.under.textContent === x.last) continue;
    if (!moving) {
      stopCount(item);
      return;
    }
    takeLook(x.s.layer, x.under);
  }
}

// Starts the strips of a count from `from` to `to` over the item's text and unlit segments.
function startCount(item, p, opts, from, to, ms) {
  const steps = countSteps(from, to, ms);
  const lines = steps.map((s) => cutText(segmentText(fmtFieldValue(p.field, s.value, opts), p.font)));
  const frames = stripFrames(steps);
  const timing = { duration: ms, easing: 'linear' };
  const { parts } = item;
  const text = stripLayer(item, 'text');
  const shows = [playStrip(text, parts.text, lines, frames, timing)];
  if (showsGhost(p) && parts.ghost.style.display !== 'none') {
    shows.push(playStrip(stripLayer(item, 'ghost', text.layer), parts.ghost, lines.map(ghostText), frames, timing));
  }
  return { to, ms, steps, shows };
}

/**
 * A value widget's number after drawing its text: with counting on, a change within the same
 * origin moves from the value shown to the new one over the widget's count time (at most
 * 400 ms), ending on exactly the text drawn; an update arriving mid-count counts on from the
 * value shown then. The first draw, another epoch, another machine model and a change below
 * MIN_COUNT_STEP show the new value at once.
 */
export function followCount(item, p, rec, opts, editor) {
  if (p.count !== true || editor || !moves(item) || typeof item.el.animate !== 'function') {
    if (item.count) stopCount(item);
    item.count = null;
    return;
  }
  const value = fieldValue(p.field, rec, opts);
  const origin = originOf(rec);
  const was = item.count;
  if (was && was.origin === origin && was.to === value) {
    keepLook(item, was);
    return;
  }
  const ms = countMs(p.countMs);
  const counts = ms > 0 && fieldCounts(p.field, p) && Number.isInteger(value);
  const from = was ? shownNow(was) : undefined;
  if (was) stopCount(item);
  const moving = counts && was && was.origin === origin && countsChange(from, value);
  item.count = moving ? startCount(item, p, opts, from, value, ms) : { to: value };
  item.count.origin = origin;
}
