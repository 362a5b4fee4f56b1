// Fitting the console layout into the display area: one scale factor for both sides (the whole
// canvas visible), anchored at the top and centred horizontally.

import { num, obj } from './values.js';

/**
 * The placement of a canvas of cw × ch in an area of aw × ah: { factor, left, top } with
 * factor = min(aw ÷ cw, ah ÷ ch), left centring the scaled canvas, top 0. Unusable sizes give
 * factor 1 at 0, 0.
 */
export function fitCanvas(aw, ah, cw, ch) {
  const a = num(aw, 0);
  const b = num(ah, 0);
  const c = num(cw, 0);
  const d = num(ch, 0);
  if (!(a > 0 && b > 0 && c > 0 && d > 0)) return { factor: 1, left: 0, top: 0 };
  const factor = Math.min(a / c, b / d);
  return { factor, left: Math.max(0, Math.round((a - c * factor) / 2)), top: 0 };
}

/** The CSS transform of a placement: a matrix that scales from the top-left corner and moves. */
export function fitTransform(fit) {
  const f = obj(fit);
  const k = num(f.factor, 1);
  return 'matrix(' + k + ', 0, 0, ' + k + ', ' + num(f.left, 0) + ', ' + num(f.top, 0) + ')';
}
