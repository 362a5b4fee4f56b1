// The frame every widget draws around its content: background by phase, border, corner radius,
// padding, opacity, box shadow and blinking during a bonus. Values from layouts pass through
// `safeColor` and `clampNum`, so a damaged or hostile document gives a plain frame: colours that
// are not colours (a `url(…)`, markup) count as unset, and sizes stay within sane bounds.

import { obj, num } from './values.js';

/** The upper bound of every pixel size read from a layout (border, padding, radius, fonts). */
export const MAX_PX = 4096;

/** A number from a layout property within lo..hi; `def` when it is not a number. */
export function clampNum(v, lo, hi, def) {
  const n = num(v, def);
  return n < lo ? lo : n > hi ? hi : n;
}

const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const NAMED = /^[a-z]{3,24}$/i;
const FUNC = /^(?:rgba?|hsla?)\(\s*[-+0-9.%,\s/a-z]{1,60}\)$/i;
const FUNC_BODY = /^[-+0-9.%,\s/]*(?:deg|turn|rad)?[-+0-9.%,\s/]*$/i;

/**
 * A colour text made safe for a style: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", a colour name
 * or "transparent", or rgb()/rgba()/hsl()/hsla() with numbers inside. Anything else (empty text,
 * `url(…)`, `var(…)`, markup, other types) gives "" — not set.
 */
export function safeColor(v) {
  if (typeof v !== 'string') return '';
  const s = v.trim();
  if (s === '' || s.length > 80) return '';
  if (HEX.test(s) || NAMED.test(s)) return s;
  if (FUNC.test(s)) {
    const body = s.slice(s.indexOf('(') + 1, -1);
    return FUNC_BODY.test(body) ? s : '';
  }
  return '';
}

/** A colour, else the fallback colour (itself made safe). */
export function colorOr(v, fallback) {
  return safeColor(v) || safeColor(fallback);
}

/** The box shadows of the `shadow` property. */
export const SHADOWS = {
  soft: '0 4px 14px rgba(0,0,0,0.55)',
  hard: '4px 4px 0 rgba(0,0,0,0.85)',
};

/** The phase of a statistics snapshot as the frame sees it: "big", "reg", "ct" or "normal". */
export function framePhase(stats) {
  const s = obj(stats);
  if (s.phase === 'big' || s.phase === 'reg') return s.phase;
  return s.inCT === true ? 'ct' : 'normal';
}

/**
 * The frame of a widget for its effective properties and the machine's statistics:
 * { bg, borderWidth, borderColor, radius, padding, opacity, shadow, blink } with colours made
 * safe ("" = transparent) and sizes clamped. `bigBg`, `regBg` and `ctBg` replace `bg` in their
 * phase when set; `blink` is on while a BIG, REG or CT runs and the property is on.
 */
export function frameStyle(props, stats) {
  const p = obj(props);
  const phase = framePhase(stats);
  let bg = safeColor(p.bg);
  if (phase === 'big' && safeColor(p.bigBg)) bg = safeColor(p.bigBg);
  else if (phase === 'reg' && safeColor(p.regBg)) bg = safeColor(p.regBg);
  else if (phase === 'ct' && safeColor(p.ctBg)) bg = safeColor(p.ctBg);
  const borderWidth = clampNum(p.borderWidth, 0, 200, 0);
  const op = p.opacity === '' || p.opacity === null || p.opacity === undefined ? 1 : clampNum(p.opacity, 0, 1, 1);
  return {
    bg,
    borderWidth,
    borderColor: borderWidth > 0 ? colorOr(p.borderColor, '#000000') : '',
    radius: clampNum(p.radius, 0, MAX_PX, 0),
    padding: clampNum(p.padding, 0, 1000, 0),
    opacity: op,
    shadow: Object.prototype.hasOwnProperty.call(SHADOWS, p.shadow) ? SHADOWS[p.shadow] : '',
    blink: p.blink === true && phase !== 'normal',
  };
}

/** The inner size of a widget: its size less twice padding and border, at least `min` each way. */
export function innerSize(w, h, frame, min = 4) {
  const f = obj(frame);
  const edge = 2 * (num(f.padding, 0) + num(f.borderWidth, 0));
  const lo = num(min, 4);
  return { w: Math.max(lo, num(w, 0) - edge), h: Math.max(lo, num(h, 0) - edge) };
}
