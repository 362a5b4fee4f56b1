// The editor canvas's scale and grid: the zoom that fits the layout into the canvas area, and
// the spacing of the faint grid lines on screen (none when they would crowd).

import { num } from './values.js';

/** The margin kept around a fitted layout, in screen pixels (both sides together). */
export const FIT_MARGIN = 60;

/** "画面に合わせる": the largest zoom that fits the layout into the area, at least 0.1. */
export function fitZoom(areaW, areaH, width, height) {
  const w = Math.max(1, num(width, 1));
  const h = Math.max(1, num(height, 1));
  const z = Math.min((num(areaW, 0) - FIT_MARGIN) / w, (num(areaH, 0) - FIT_MARGIN) / h);
  return Number.isFinite(z) ? Math.max(0.1, z) : 0.1;
}

/**
 * The screen spacing of the grid lines — one line every 5 grid units — or 0 for none: the grid
 * switched off, a grid below 4, or grid steps smaller than 5 screen pixels.
 */
export function gridSpacing(grid, zoom, on) {
  const g = num(grid, 0);
  const z = num(zoom, 0);
  if (on !== true || g < 4 || g * z < 5) return 0;
  return 5 * g * z;
}
