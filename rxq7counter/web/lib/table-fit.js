// Tables that fit their box: from the heights and widths a table measured at its own text size,
// the text size and the number of rows that fit the widget's inner box. Rows and text shrink
// together down to a legible minimum; below it rows are left out, never cut in part.

import { clampNum } from './frame.js';
import { num } from './values.js';

/** The smallest text a table shrinks to unless its `minFontSize` says otherwise, in layout pixels. */
export const MIN_TABLE_PX = 12;

/** The legible minimum of a table widget's properties, never above its own text size. */
export function minTablePx(props, fontPx) {
  const p = props && typeof props === 'object' ? props : {};
  const min = clampNum(p.minFontSize, 1, 1000, MIN_TABLE_PX) || MIN_TABLE_PX;
  return Math.min(num(fontPx, MIN_TABLE_PX), min);
}

// A measured height at text size f0, scaled to f: the fixed part (borders, spacing) stays.
const scaled = (h, fixed, k) => fixed + Math.max(0, h - fixed) * k;

/**
 * The fit of a table. `m` holds what was measured at text size `fontPx`: `availH` the inner
 * height, `headH` everything above the rows (0 without), `rowH` one row with its share of
 * spacing, `headFixed` and `rowFixed` their parts that do not grow with the text, `rows` the
 * number of rows wanted, `widthScale` the largest factor at which the widest text still fits its
 * column (1 or more when all fit), `minPx` the legible minimum. Returns { fontPx, rows, factor }:
 * the text size (never above the table's own), the rows that fit whole, factor = fontPx ÷ own.
 */
export function fitTable(measured) {
  const m = measured && typeof measured === 'object' ? measured : {};
  const own = num(m.fontPx, MIN_TABLE_PX);
  const min = Math.min(own, Math.max(1, num(m.minPx, MIN_TABLE_PX)));
  const avail = num(m.availH, 0);
  const rows = Math.max(0, Math.round(num(m.rows, 0)));
  const headH = num(m.headH, 0);
  const rowH = num(m.rowH, 0);
  const headFixed = Math.min(headH, num(m.headFixed, 0));
  const rowFixed = Math.min(rowH, num(m.rowFixed, 0));
  const need = (k, n) => scaled(headH, headFixed, k) + n * scaled(rowH, rowFixed, k);
  let k = Math.min(1, num(m.widthScale, 1));
  if (need(k, rows) > avail) {
    const grow = (headH - headFixed) + rows * (rowH - rowFixed);
    const room = avail - headFixed - rows * rowFixed;
    k = Math.min(k, grow > 0 ? room / grow : 1);
  }
  // Whole quarter pixels, so a size does not wobble with the last digit of a measurement.
  let fontPx = Math.floor(own * Math.max(0, k) * 4) / 4;
  if (!(fontPx >= min)) fontPx = min;
  fontPx = Math.min(own, fontPx);
  const factor = own > 0 ? fontPx / own : 1;
  let n = rows;
  while (n > 0 && need(factor, n) > avail + 0.01) n--;
  return { fontPx, rows: n, factor };
}

/**
 * The largest factor at which each text of width `texts[i]` (measured at the table's own size)
 * fits inside `widths[i]` less `pad`; Infinity when nothing is too wide or there is no text.
 */
export function widthScale(texts, widths, pad = 0) {
  const ts = Array.isArray(texts) ? texts : [];
  const ws = Array.isArray(widths) ? widths : [];
  let k = Infinity;
  for (let i = 0; i < ts.length; i++) {
    const t = num(ts[i], 0);
    if (!(t > 0)) continue;
    k = Math.min(k, Math.max(0, num(ws[i], 0) - num(pad, 0)) / t);
  }
  return k;
}
