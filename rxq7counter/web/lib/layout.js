// The layout document: one overlay screen as a canvas size, a background and a list of
// positioned widgets, each bound to one machine's live data. Documents come from files the
// player may have edited by hand, so `normalizeLayout` turns anything into a usable document.

import { BASE_DEF } from './widget-props.js';
import { widgetType } from './widget-types.js';
import { num, obj } from './values.js';
import { columnsForWidth } from './history-columns.js';
import { themed } from './theme.js';

export const LAYOUT_VERSION = 1;
export const NEW_LAYOUT_NAME = '新しいレイアウト';

const B36 = '0123456789abcdefghijklmnopqrstuvwxyz';

/**
 * A new widget id: "w" and six random base-36 characters, different from every id in `taken`
 * (a Set) when given. `random` is the source of numbers in [0, 1).
 */
export function uid(ids, rnd) {
  const taken = ids instanceof Set ? ids : null;
  const random = typeof rnd === 'function' ? rnd : Math.random;
  for (;;) {
    let id = 'w';
    for (let i = 0; i < 6; i++) {
      const n = Math.floor(random() * 36);
      id += B36[n >= 0 && n < 36 ? n : 0];
    }
    if (!taken || !taken.has(id)) return id;
  }
}

// Adds the keys of `from` that `out` does not have, after the known ones.
function keepOthers(out, from, known) {
  for (const k of Object.keys(from)) {
    if (known.has(k) || k === '__proto__' || Object.prototype.hasOwnProperty.call(out, k)) continue;
    out[k] = from[k];
  }
  return out;
}

const WIDGET_KEYS = new Set(['id', 'type', 'x', 'y', 'w', 'h', 'z', 'm', 'hidden', 'p']);
const LAYOUT_KEYS = new Set(['version', 'name', 'width', 'height', 'bg', 'machine', 'grid', 'widgets']);

const int = (v, def) => Math.round(num(v, def));

function intIn(v, lo, hi, def) {
  const n = num(v, NaN);
  return Number.isInteger(n) && n >= lo && n <= hi ? n : def;
}

/**
 * One widget made usable, or null when it is not an object of a known widget type. Unknown keys
 * of the widget and of its `p` are kept, so the editor writes back what it could not read.
 */
export function normalizeWidget(w, ids, rnd) {
  const taken = ids instanceof Set ? ids : new Set();
  const random = typeof rnd === 'function' ? rnd : Math.random;
  if (!w || typeof w !== 'object' || Array.isArray(w) || !widgetType(w.type)) return null;
  const out = { id: '', type: w.type };
  out.id = typeof w.id === 'string' && w.id !== '' && !taken.has(w.id) ? w.id : uid(taken, random);
  taken.add(out.id);
  out.x = int(w.x, 0);
  out.y = int(w.y, 0);
  out.w = num(w.w, 0) > 0 ? Math.max(1, int(w.w, 100)) : 100;
  out.h = num(w.h, 0) > 0 ? Math.max(1, int(w.h, 100)) : 100;
  out.z = int(w.z, 0);
  out.m = intIn(w.m, 0, 4, 0);
  if (w.hidden === true) out.hidden = true;
  out.p = { ...obj(w.p) };
  return keepOthers(out, w, WIDGET_KEYS);
}

/**
 * A usable layout document from anything: missing or unusable keys take their defaults (size
 * 1920 × 1080, transparent, machine 1, grid 10, no widgets), widgets that are not of a known type
 * are dropped, and missing or duplicate widget ids are replaced by new ones. The name is the one
 * the document is opened under, else its own, else "新しいレイアウト". The input is not changed.
 */
export function normalizeLayout(doc, openedAs, rnd) {
  const random = typeof rnd === 'function' ? rnd : Math.random;
  const d = obj(doc);
  const out = {};
  out.version = LAYOUT_VERSION;
  if (typeof openedAs === 'string' && openedAs !== '') out.name = openedAs;
  else out.name = typeof d.name === 'string' && d.name !== '' ? d.name : NEW_LAYOUT_NAME;
  out.width = num(d.width, 0) >= 1 ? int(d.width, 1920) : 1920;
  out.height = num(d.height, 0) >= 1 ? int(d.height, 1080) : 1080;
  out.bg = typeof d.bg === 'string' ? d.bg : 'transparent';
  out.machine = intIn(d.machine, 1, 4, 1);
  out.grid = num(d.grid, -1) >= 0 ? int(d.grid, 10) : 10;
  const taken = new Set();
  out.widgets = [];
  for (const w of Array.isArray(d.widgets) ? d.widgets : []) {
    const nw = normalizeWidget(w, taken, random);
    if (nw) out.widgets.push(nw);
  }
  return keepOthers(out, d, LAYOUT_KEYS);
}

/**
 * The effective properties of a widget: key by key the last of the base defaults, the type's
 * defaults and the widget's own `p`; values set to follow the theme take `theme`'s (lib/theme.js).
 */
export function widgetProps(w, theme) {
  const def = widgetType(w && w.type);
  const p = { ...BASE_DEF, ...(def ? def.defaults : {}), ...obj(w && w.p) };
  return themed(p, w && w.type, theme, (key) => propDefault(w && w.type, key));
}

/** The default of one property for a type (base, then the type's), or undefined. */
export function propDefault(type, key) {
  const def = widgetType(type);
  if (def && Object.prototype.hasOwnProperty.call(def.defaults, key)) return def.defaults[key];
  return Object.prototype.hasOwnProperty.call(BASE_DEF, key) ? BASE_DEF[key] : undefined;
}

/**
 * The machine a widget shows: its own `m` when 1–4, else the page's machine, else the layout's,
 * else 1.
 */
export function widgetMachine(w, pageMachine, layout) {
  for (const m of [w && w.m, pageMachine, layout && layout.machine]) {
    if (Number.isInteger(m) && m >= 1 && m <= 4) return m;
  }
  return 1;
}

/** The stored text of a layout: JSON indented by one space per level. */
export function layoutText(doc) {
  return JSON.stringify(doc, null, 1);
}

// The payout table's columns by weight (as the widget shares its width) and the layout pixels a
// unit of weight needs at its 12 px text; the columns left out first come first.
const PAYOUT_DROP = [['showCd', 2.2], ['showPct', 2.8], ['showMark', 1.2]];
const PAYOUT_WEIGHT = 1.2 + 4 + 2.4 + 4.4 + 2.8 + 2.2;
const PAYOUT_PX = 17;

/** The switches of a new payout table `width` px wide: the countdown, share and mark columns off as it needs. */
function payoutColumnsForWidth(width) {
  const out = {};
  let sum = PAYOUT_WEIGHT;
  for (const [key, weight] of PAYOUT_DROP) {
    if (sum * PAYOUT_PX <= num(width, 0)) break;
    out[key] = false;
    sum -= weight;
  }
  return out;
}

/**
 * The properties a widget starts with when the editor adds it: on a transparent layout a graph
 * gets a see-through, light-on-dark look; a value shows its unlit segments; the stat boxes carry
 * a full copy of their type's defaults, so later changes of the defaults do not move them; a
 * history or payout table of `size` ([w, h]) gets the columns that fit its width.
 */
export function initialProps(type, layout, size) {
  const transparent = !layout || layout.bg === 'transparent' || layout.bg === '';
  switch (type) {
    case 'graph':
      return transparent ? {
        bg: 'transparent', plotBg: 'rgba(0,0,0,0.35)', axisColor: '#ffffff', lineColor: '#ffffff',
        gridColor: 'rgba(255,255,255,0.3)', axisSize: 16, axisFont: '"Meiryo", sans-serif',
      } : {};
    case 'value':
      return { ghost: true, ghostColor: 'rgba(255,255,255,0.08)' };
    case 'history':
      return Array.isArray(size) ? { columns: columnsForWidth(size[0]) } : {};
    case 'payout':
      return Array.isArray(size) ? payoutColumnsForWidth(size[0]) : {};
    case 'tenjo':
    case 'slumpinfo':
    case 'rendiff':
      return { ...widgetType(type).defaults };
    default:
      return {};
  }
}
