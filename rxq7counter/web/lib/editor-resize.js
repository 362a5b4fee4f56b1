// Resizing by one of the eight handles around a single selected widget. The edges the handle
// names follow the mouse (snapped); with Shift the starting box's aspect ratio holds.

import { snap } from './editor-snap.js';
import { num, obj } from './values.js';

/** The handles, clockwise from the top-left corner. */
export const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

/** The smallest side a widget is given in the editor. */
export const MIN_SIDE = 8;

/**
 * The box after dragging `handle` by (dx, dy) layout pixels from the starting box `start`
 * ({x, y, w, h}). Options: `grid` and `free` (Alt) for snapping, `keepRatio` (Shift). For the
 * n and s handles the kept ratio makes the width follow the height, else the height follows the
 * width (the top moves for handles with n). Sides are at least 8; everything is rounded.
 */
export function resizeBox(from, handle, dx, dy, opts) {
  const { grid = 0, free = false, keepRatio = false } = obj(opts);
  const b = obj(from);
  const start = { x: num(b.x, 0), y: num(b.y, 0), w: num(b.w, 0), h: num(b.h, 0) };
  let left = start.x;
  let top = start.y;
  let right = start.x + start.w;
  let bottom = start.y + start.h;
  const h = String(handle);
  if (h.includes('w')) left = snap(start.x + dx, grid, free);
  if (h.includes('e')) right = snap(start.x + start.w + dx, grid, free);
  if (h.includes('n')) top = snap(start.y + dy, grid, free);
  if (h.includes('s')) bottom = snap(start.y + start.h + dy, grid, free);
  if (keepRatio && start.w > 0 && start.h > 0) {
    const ratio = start.w / start.h;
    if (h === 'n' || h === 's') {
      right = left + (bottom - top) * ratio;
    } else {
      const height = (right - left) / ratio;
      if (h.includes('n')) top = bottom - height;
      else bottom = top + height;
    }
  }
  return {
    x: Math.round(Math.min(left, right - MIN_SIDE)),
    y: Math.round(Math.min(top, bottom - MIN_SIDE)),
    w: Math.round(Math.max(MIN_SIDE, right - left)),
    h: Math.round(Math.max(MIN_SIDE, bottom - top)),
  };
}
