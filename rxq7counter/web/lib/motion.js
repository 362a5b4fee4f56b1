// Motion on the stage: the entrance of a widget when a phase starts, the glow pulses of a frame,
// the toast entrances and numbers that count from the old value to the new one. Every motion is
// finite and moves only transform and opacity, so the compositor runs it without layout or paint.
// Only "fade" starts from transparent; the others keep the word readable at every moment.

import { num } from './values.js';

/** The entrance choices of the editor. */
export const ENTRANCES = [['none', 'なし'], ['fade', 'フェード'], ['slide', 'スライド'], ['zoom', 'ズーム'], ['flash', 'フラッシュ']];

/** Bounds of an entrance's and a count's duration, in ms. */
export const MAX_ENTER_MS = 3000;
export const MAX_COUNT_MS = 400;

/** The lowest opacity an entrance other than "fade" ever shows. */
export const MIN_OPACITY = 0.75;

/** The keyframes of an entrance, or null for none or an unknown kind. */
export function entranceFrames(kind) {
  switch (kind) {
    case 'fade': return [{ opacity: 0 }, { opacity: 1 }];
    case 'slide': return [
      { transform: 'translateX(-40%)', opacity: MIN_OPACITY },
      { transform: 'translateX(4%)', opacity: 1, offset: 0.7 },
      { transform: 'translateX(0)', opacity: 1 },
    ];
    case 'zoom': return [
      { transform: 'scale(0.55)', opacity: MIN_OPACITY },
      { transform: 'scale(1.12)', opacity: 1, offset: 0.6 },
      { transform: 'scale(1)', opacity: 1 },
    ];
    case 'flash': return [
      { transform: 'scale(1.15)', opacity: 1 },
      { transform: 'scale(1)', opacity: MIN_OPACITY, offset: 0.25 },
      { transform: 'scale(1.08)', opacity: 1, offset: 0.5 },
      { transform: 'scale(1)', opacity: MIN_OPACITY, offset: 0.75 },
      { transform: 'scale(1)', opacity: 1 },
    ];
    default: return null;
  }
}

/** An entrance's duration from a property: 0 when unusable, at most MAX_ENTER_MS. */
export const enterMs = (v) => Math.min(MAX_ENTER_MS, Math.max(0, Math.round(num(v, 600))));

/** The keyframes of the glow layer's pulses: it lights and fades; `n` pulses (0 = none, at most 6). */
export function glowPulses(n) {
  const count = Math.min(6, Math.max(0, Math.trunc(num(n, 0))));
  return count ? { frames: [{ opacity: 0 }, { opacity: 1, offset: 0.4 }, { opacity: 0 }], iterations: count } : null;
}

/** The ease of a count: fast at first, settling on the final value. */
export const countEase = (t) => 1 - (1 - t) ** 3;

/**
 * The value shown `elapsed` ms into a count from `from` to `to` lasting `ms` (whole numbers):
 * exactly `to` once the time is over.
 */
export function countValue(from, to, elapsed, ms) {
  if (!(ms > 0) || elapsed >= ms) return to;
  const t = Math.max(0, elapsed) / ms;
  return Math.round(from + (to - from) * countEase(t));
}

/** The frame a count's steps are cut to (a display's refresh at 60 Hz), in ms. */
export const COUNT_FRAME_MS = 1000 / 60;

/**
 * The values a count from `from` to `to` over `ms` shows, one per frame at most: a list of
 * { value, at } (at = the fraction of the count from which the value shows), starting at `from`,
 * ending at `to`, equal neighbours merged, every value between the two.
 */
export function countSteps(from, to, ms) {
  const d = Math.min(MAX_COUNT_MS, Math.max(0, num(ms, 0)));
  const n = Math.max(1, Math.ceil(d / COUNT_FRAME_MS));
  const out = [];
  for (let k = 0; k <= n; k++) {
    const value = k === n ? to : countValue(from, to, (k * d) / n, d);
    if (!out.length || out[out.length - 1].value !== value) out.push({ value, at: k / n });
  }
  return out;
}

/** The value a count's steps show at the fraction `t` of its time: the last step begun. */
export function stepAt(steps, t) {
  const list = stepList(steps);
  let v = list.length ? list[0].value : undefined;
  for (const s of list) if (s.at <= t) v = s.value;
  return v;
}

const stepList = (steps) => (Array.isArray(steps) ? steps.filter((s) => s && typeof s === 'object') : []);

/** The height of one step in a counting number's strip, in em (the text's line and room for its shadows). */
export const STEP_EM = 2.05;

/**
 * The keyframes of a counting number's strip (one line per step, stacked): it shows step k
 * from its fraction on, holding it (steps(1, end)) until the next, and ends on the last step,
 * where the strip then rests. Only the transform moves.
 */
export function stripFrames(steps) {
  const frame = (k, offset) => ({ offset, transform: `translateY(${-k * STEP_EM}em)`, easing: 'steps(1, end)' });
  const list = stepList(steps);
  const out = list.map((s, k) => frame(k, Math.min(1, Math.max(0, num(s.at, 0)))));
  if (out.length && out[out.length - 1].offset < 1) out.push(frame(list.length - 1, 1));
  return out;
}

/**
 * The smallest change that counts: a game's bet (at most 3 coins) or one more game shows at once,
 * so normal play runs no animation frames; payouts and bonus gains count.
 */
export const MIN_COUNT_STEP = 4;

/** Whether a change from `from` to `to` counts (whole numbers, at least MIN_COUNT_STEP apart). */
export function countsChange(from, to) {
  return Number.isInteger(from) && Number.isInteger(to) && Math.abs(to - from) >= MIN_COUNT_STEP;
}

/** A count's duration from a property: 0 (no count) to MAX_COUNT_MS. */
export const countMs = (v) => Math.min(MAX_COUNT_MS, Math.max(0, Math.round(num(v, MAX_COUNT_MS))));

/** Whether a layout lets its widgets move: its setting "motion" (missing = on), off by address. */
export function motionOn(layout, viewMotion) {
  if (viewMotion === false) return false;
  return !(layout && typeof layout === 'object' && layout.motion === false);
}
