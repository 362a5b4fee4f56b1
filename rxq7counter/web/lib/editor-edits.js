// Widgets the editor makes: a new widget from the palette, copies for paste and duplicate, and
// moves and typed boxes of the selected widgets.

import { initialProps, uid } from './layout.js';
import { snap } from './editor-snap.js';
import { MIN_SIDE } from './editor-resize.js';
import { arr, num, obj } from './values.js';

const widgetsOf = (list) => arr(list).filter((w) => w && typeof w === 'object');

/** Sizes of new widgets by type (w × h); other types get 200 × 100. */
export const DEFAULT_SIZES = {
  value: [200, 80], label: [320, 50], status: [420, 100], graph: [640, 320], history: [720, 230],
  payout: [240, 450], image: [200, 120], box: [300, 200], tenjo: [300, 130], slumpinfo: [340, 150],
  rendiff: [340, 150], setting: [300, 250],
};

/** How far paste and duplicate place their copies from the originals. */
export const PASTE_OFFSET = 20;
export const DUPLICATE_OFFSET = 16;

const idsOf = (layout) => new Set(widgetsOf(obj(layout).widgets).map((w) => w.id));

/**
 * A new widget of `type` centred on (cx, cy), snapped to the layout's grid and kept inside the
 * canvas; `z` 0, `m` 0, a new id and the type's initial properties.
 */
export function newWidget(doc, type, cx, cy, rnd) {
  const layout = obj(doc);
  const [w, h] = Object.prototype.hasOwnProperty.call(DEFAULT_SIZES, type) ? DEFAULT_SIZES[type] : [200, 100];
  const keep = (v, size, room) => Math.max(0, Math.min(v, num(room, 1920) - size));
  const x = keep(snap(num(cx, 0) - w / 2, layout.grid, false), w, layout.width);
  const y = keep(snap(num(cy, 0) - h / 2, layout.grid, false), h, layout.height);
  return { id: uid(idsOf(layout), rnd), type, x, y, w, h, z: 0, m: 0, p: initialProps(type, layout, [w, h]) };
}

/** Deep copies of widgets with new ids (unique in the layout), moved by `offset` each way. */
export function copiesOf(layout, widgets, offset, rnd) {
  const taken = idsOf(layout);
  const by = num(offset, 0);
  return widgetsOf(widgets).map((w) => {
    const c = JSON.parse(JSON.stringify(w));
    c.id = uid(taken, rnd);
    taken.add(c.id);
    c.x = Math.round(num(c.x, 0)) + by;
    c.y = Math.round(num(c.y, 0)) + by;
    return c;
  });
}

/** Moves widgets by whole pixels, without snapping or clamping (the arrow keys). */
export function moveBy(widgets, dx, dy) {
  for (const w of widgetsOf(widgets)) {
    w.x = num(w.x, 0) + num(dx, 0);
    w.y = num(w.y, 0) + num(dy, 0);
  }
}

/**
 * A typed value of "横位置X", "縦位置Y", "幅" or "高さ" (key x, y, w, h): rounded; an empty or
 * unreadable field counts as 0; width and height are at least 8.
 */
export function typedBox(key, text) {
  const n = Number(String(text).trim() === '' ? 0 : text);
  const v = Number.isFinite(n) ? Math.round(n) : 0;
  return key === 'w' || key === 'h' ? Math.max(MIN_SIDE, v) : v;
}
