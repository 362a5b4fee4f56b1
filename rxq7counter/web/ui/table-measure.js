// Measuring a drawn table widget for lib/table-fit.js: offset sizes are layout pixels, so the
// editor's zoom and the overlay's fit scale do not change them. A widget is its own layout box
// (contain: strict), so measuring lays out this widget alone.
import { widthScale } from '../lib/table-fit.js';

/** Whether the widget's element is laid out (in a shown document), so it can be measured. */
export const measurable = (e) => e.isConnected && e.offsetWidth > 0;

/**
 * The largest factor at which the overflowing cells (and `extra` elements, as the payout
 * header line) would fit their boxes; Infinity when none overflows. `pad` is a cell's padding.
 */
export function cellsWidthScale(cells, pad, extra = []) {
  const texts = [];
  const widths = [];
  for (const c of cells) {
    if (c.scrollWidth <= c.clientWidth) continue;
    texts.push(c.scrollWidth - pad);
    widths.push(c.clientWidth);
  }
  for (const e of extra) {
    if (e.scrollWidth <= e.clientWidth) continue;
    texts.push(e.scrollWidth);
    widths.push(e.clientWidth);
  }
  return widthScale(texts, widths, pad);
}

/** Whether `inner`'s bottom is inside the widget's content box (padding `pad`). */
export const fitsBelow = (widget, inner, pad) => inner.offsetTop + inner.offsetHeight <= widget.clientHeight - pad + 0.5;
