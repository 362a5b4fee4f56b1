// Turning values into text: the formats of the field catalogue. Every formatter takes any value
// (missing, wrong type, NaN) and returns text; none of them throws.

import { num, str } from './values.js';

/** An option that is switched on: true, 1, "1" or "true". */
export function flag(v) {
  return v === true || v === 1 || v === '1' || v === 'true';
}

// A count option (digits, decimals) as a whole number within 0..max.
function count(v, def, max) {
  const n = Math.trunc(num(v, def));
  return n < 0 ? 0 : n > max ? max : n;
}

// Options may come from a damaged document: anything but an object means none.
const optsOf = (o) => (o && typeof o === 'object' ? o : {});

function groupThousands(digits) {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

const allZero = (digits) => !/[1-9]/.test(digits);

/**
 * An integer: the magnitude rounded, zero-padded to `digits`, grouped by `thousands`; then "-"
 * for a negative value, "+" for a positive one when `sign` is on, and "±" for zero when both
 * `sign` and `signZero` are on. The sign follows the rounded value, so -0.4 shows as 0.
 */
export function fmtInt(v, o) {
  const opts = optsOf(o);
  const n = Math.round(num(v, 0));
  let digits = String(Math.abs(n));
  const pad = count(opts.digits, 0, 32);
  if (digits.length < pad) digits = '0'.repeat(pad - digits.length) + digits;
  if (flag(opts.thousands)) digits = groupThousands(digits);
  if (n < 0) return '-' + digits;
  if (n > 0) return opts.sign ? '+' + digits : digits;
  return opts.sign && flag(opts.signZero) ? '±' + digits : digits;
}

/**
 * A probability shown by its denominator: "1/214", or "214" with `probStyle` "x"; `probDecimals`
 * decimals when above 0. A value that is not above 0 (no occurrence yet) shows `probEmpty` when
 * given, else "-".
 */
export function fmtProb(v, o) {
  const opts = optsOf(o);
  const n = num(v, 0);
  if (!(n > 0)) return opts.probEmpty !== undefined && opts.probEmpty !== null ? str(opts.probEmpty) : '-';
  const d = count(opts.probDecimals, 0, 10);
  const text = d > 0 ? n.toFixed(d) : String(Math.round(n));
  return opts.probStyle === 'x' ? text : '1/' + text;
}

/** A percentage with `decimals` decimals (2 by default) and "%" unless `noPct` is set. */
export function fmtPct(v, o) {
  const opts = optsOf(o);
  const n = num(v, 0);
  let text = Math.abs(n).toFixed(count(opts.decimals, 2, 10));
  if (n < 0 && !allZero(text)) text = '-' + text;
  return flag(opts.noPct) ? text : text + '%';
}

/**
 * A decimal with `decimals` decimals (2 by default): "-" when negative and "+" when positive with
 * `sign` on, each only when the digits shown are not all zero.
 */
export function fmtDec(v, o) {
  const opts = optsOf(o);
  const n = num(v, 0);
  const text = Math.abs(n).toFixed(count(opts.decimals, 2, 10));
  if (allZero(text)) return text;
  if (n < 0) return '-' + text;
  return opts.sign && n > 0 ? '+' + text : text;
}

/** The value as text: strings as they are, numbers as digits, anything else empty. */
export function fmtText(v) {
  return str(v);
}

const FORMATS = { int: fmtInt, prob: fmtProb, pct: fmtPct, dec: fmtDec, text: fmtText };

/** The format names a value widget offers besides "auto". */
export const FORMAT_NAMES = Object.keys(FORMATS);

/** Formats a value in the named format (int for an unknown name). */
export function formatAs(fmt, v, opts) {
  const f = typeof fmt === 'string' && Object.prototype.hasOwnProperty.call(FORMATS, fmt) ? FORMATS[fmt] : fmtInt;
  return f(v, opts);
}
