// Arranging the selected widgets: stacking order, alignment to the canvas (one widget) or to
// the selection's bounding box (several), equal spacing and equal sizes. Each function changes
// the given widget records in place and gives true when anything changed.

import { arr, obj } from './values.js';

const widgetsOf = (list) => arr(list).filter((w) => w && typeof w === 'object');
const zOf = (w) => (Number.isFinite(Number(w.z)) ? Number(w.z) : 0);

function set(w, key, v) {
  if (w[key] === v) return false;
  w[key] = v;
  return true;
}

/** "最前面": every selected widget gets the highest `z` of the layout + 1. */
export function bringToFront(all, chosen) {
  const selected = widgetsOf(chosen);
  if (!selected.length) return false;
  const top = Math.max(...widgetsOf(all).map(zOf), ...selected.map(zOf)) + 1;
  return selected.map((w) => set(w, 'z', top)).some(Boolean);
}

/** "最背面": every selected widget gets the lowest `z` of the layout − 1. */
export function sendToBack(all, chosen) {
  const selected = widgetsOf(chosen);
  if (!selected.length) return false;
  const bottom = Math.min(...widgetsOf(all).map(zOf), ...selected.map(zOf)) - 1;
  return selected.map((w) => set(w, 'z', bottom)).some(Boolean);
}

/** The box spanning the widgets. */
export function boundingBox(list) {
  const ws = widgetsOf(list);
  const x = Math.min(...ws.map((w) => w.x));
  const y = Math.min(...ws.map((w) => w.y));
  const r = Math.max(...ws.map((w) => w.x + w.w));
  const b = Math.max(...ws.map((w) => w.y + w.h));
  return { x, y, w: r - x, h: b - y };
}

/** The alignments, by their button names. */
export const ALIGNS = [
  ['left', '左'], ['hcenter', '左右中央'], ['right', '右'],
  ['top', '上'], ['vcenter', '上下中央'], ['bottom', '下'],
];

/**
 * Aligns the selected widgets: one to the canvas ({width, height}), several to their bounding
 * box. `how` is left, hcenter, right, top, vcenter or bottom; centres are rounded.
 */
export function align(chosen, how, canvas) {
  const selected = widgetsOf(chosen);
  if (!selected.length || typeof how !== 'string') return false;
  const room = obj(canvas);
  const ref = selected.length === 1 ? { x: 0, y: 0, w: room.width, h: room.height } : boundingBox(selected);
  const at = {
    left: (w) => ['x', ref.x],
    right: (w) => ['x', ref.x + ref.w - w.w],
    hcenter: (w) => ['x', Math.round(ref.x + (ref.w - w.w) / 2)],
    top: (w) => ['y', ref.y],
    bottom: (w) => ['y', ref.y + ref.h - w.h],
    vcenter: (w) => ['y', Math.round(ref.y + (ref.h - w.h) / 2)],
  };
  if (!Object.prototype.hasOwnProperty.call(at, how)) return false;
  return selected.map((w) => set(w, ...at[how](w))).some(Boolean);
}

/**
 * "横に等間隔" (axis x) / "縦に等間隔" (axis y), for three widgets or more: sorted by position,
 * the outermost stay and the others are placed so that the gaps between neighbours are equal.
 */
export function distribute(chosen, axis) {
  const selected = widgetsOf(chosen);
  if (selected.length < 3) return false;
  const p = axis === 'y' ? 'y' : 'x';
  const s = p === 'x' ? 'w' : 'h';
  const sorted = selected.slice().sort((a, b) => a[p] - b[p]);
  const first = sorted[0];
  const last = sorted[sorted.length - 1];
  const used = sorted.reduce((sum, w) => sum + w[s], 0);
  const gap = (last[p] + last[s] - first[p] - used) / (sorted.length - 1);
  let at = first[p] + first[s] + gap;
  let changed = false;
  for (const w of sorted.slice(1, -1)) {
    changed = set(w, p, Math.round(at)) || changed;
    at += w[s] + gap;
  }
  return changed;
}

/** "幅をそろえる" / "高さをそろえる": all take the width (height) of the first selected. */
export function sameSize(chosen, side) {
  const selected = widgetsOf(chosen);
  if (selected.length < 2) return false;
  const k = side === 'h' ? 'h' : 'w';
  const v = selected[0][k];
  return selected.slice(1).map((w) => set(w, k, v)).some(Boolean);
}
