// Snapping while the editor moves widgets: to the grid, and to guide lines — the canvas's edges
// and centre and the edges and centres of the other visible widgets.

import { arr, num, obj } from './values.js';

const boxes = (list) => arr(list).filter((b) => b && typeof b === 'object');

/** Rounds a coordinate to the grid, or to a whole pixel when free (Alt) or the grid is 0 or 1. */
export function snap(v, grid, free) {
  const g = Number(grid);
  if (free || !(g > 1)) return Math.round(v);
  return Math.round(v / g) * g;
}

/** The candidate lines of one axis: the canvas's start, centre and end, then each box's. */
export function guideLines(size, others, axis) {
  const n = num(size, 0);
  const out = [0, n / 2, n];
  for (const o of boxes(others)) {
    const a = num(axis === 'x' ? o.x : o.y, 0);
    const s = num(axis === 'x' ? o.w : o.h, 0);
    out.push(a, a + s, a + s / 2);
  }
  return out;
}

/**
 * One axis of a move against the candidate lines: the moving box's start, centre and end (in
 * that order) are tried against every candidate in order; the first within `tol` aligns that
 * edge exactly. Gives { pos, line } — the new start, and the guide line or null.
 */
export function alignAxis(pos, size, lines, tol) {
  for (const off of [0, size / 2, size]) {
    for (const line of arr(lines)) {
      if (Math.abs(pos + off - line) <= tol) return { pos: Math.round(line - off), line };
    }
  }
  return { pos, line: null };
}

/**
 * Where a moved box lands: its start plus the movement, snapped to the grid; then, unless
 * `free`, aligned to the guides within `tol` layout pixels. `box` is {x, y, w, h} at the start,
 * `canvas` {width, height}, `others` the boxes of the visible widgets that do not move.
 * Gives { x, y, guides: [{axis, at}] }.
 */
export function moveTarget(start, dx, dy, opts) {
  const box = obj(start);
  const { grid, free, canvas, others, tol } = obj(opts);
  const room = obj(canvas);
  let x = snap(box.x + dx, grid, free);
  let y = snap(box.y + dy, grid, free);
  const guides = [];
  if (!free) {
    const ax = alignAxis(x, box.w, guideLines(room.width, others, 'x'), num(tol, 0));
    const ay = alignAxis(y, box.h, guideLines(room.height, others, 'y'), num(tol, 0));
    x = ax.pos;
    y = ay.pos;
    if (ax.line !== null) guides.push({ axis: 'x', at: ax.line });
    if (ay.line !== null) guides.push({ axis: 'y', at: ay.line });
  }
  return { x, y, guides };
}
