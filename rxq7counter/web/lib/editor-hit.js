// Which widgets the mouse means: the topmost visible widget under a point, and the visible
// widgets a rubber band touches.

import { arr, obj } from './values.js';

const visible = (w) => !!w && typeof w === 'object' && w.hidden !== true;

/** True when the point lies in the box, its edges included. */
export function contains(box, x, y) {
  const w = obj(box);
  return x >= w.x && x <= w.x + w.w && y >= w.y && y <= w.y + w.h;
}

/**
 * The widget under a point: among the visible widgets containing it, the one with the highest
 * `z`, a tie going to the later one in the document. Null when there is none.
 */
export function hitTest(widgets, x, y) {
  let best = null;
  for (const w of arr(widgets)) {
    if (!visible(w) || !contains(w, x, y)) continue;
    if (!best || (Number(w.z) || 0) >= (Number(best.z) || 0)) best = w;
  }
  return best;
}

/** The box spanned by two corners, whatever their order. */
export function bandBox(x0, y0, x1, y1) {
  return { x: Math.min(x0, x1), y: Math.min(y0, y1), w: Math.abs(x1 - x0), h: Math.abs(y1 - y0) };
}

/** True when two boxes overlap or touch. */
export function intersects(p, q) {
  const a = obj(p);
  const b = obj(q);
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

/** The ids of the visible widgets whose boxes meet the band, in document order. */
export function bandHits(widgets, band) {
  return arr(widgets).filter((w) => visible(w) && intersects(w, band)).map((w) => w.id);
}
