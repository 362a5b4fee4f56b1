// The history widget: a table of the bonus history (lib/history-table.js computes it). The
// table is rebuilt only when its content or look changed.
import { clampNum, colorOr, MAX_PX, safeColor } from '../lib/frame.js';
import { historyFirstColumns, historyShown, historyTable } from '../lib/history-table.js';
import { fitTable, minTablePx } from '../lib/table-fit.js';
import { el } from './dom.js';
import { backgroundOr, countDraw, ensureTableStyles } from './table-dom.js';
import { roundPx, setFont, setStyle } from './style.js';
import { cellsWidthScale, fitsBelow, measurable } from './table-measure.js';

/** The parts of a history widget: its table with column group, head and body. */
export function createHistory(e, parts) {
  ensureTableStyles(e.ownerDocument);
  parts.table = el('table');
  parts.cols = el('colgroup');
  parts.head = el('thead');
  parts.body = el('tbody');
  parts.table.append(parts.cols, parts.head, parts.body);
  e.append(parts.table);
}

/** Draws the history table of a machine record, unless nothing it shows changed. */
export function drawHistory(item, p, fr, rec, editor) {
  const t = historyTable(rec, p, editor);
  const sig = JSON.stringify([t, item.look.gen, item.w.w, item.w.h]);
  if (sig === item.sig) return;
  item.sig = sig;
  countDraw(item);
  const headPx = clampNum(p.headerSize, 0, MAX_PX, 13) || 12;
  const bodyPx = clampNum(p.fontSize, 0, MAX_PX, 13) || 12;
  const fit = historyFit(item, p, fr, t, headPx, bodyPx);
  if (!fit) return buildHistory(item, p, t, t.rows, headPx, bodyPx);
  const shown = historyFirstColumns(t, fit.cols);
  buildHistory(item, p, shown, historyShown(shown.rows, fit.rows, p.newestFirst !== false), headPx * fit.factor, bodyPx * fit.factor);
}

const overflows = (table) => [...table.querySelectorAll('th, td')].some((c) => c.scrollWidth > c.clientWidth);

// The fit of the table to its box (lib/table-fit.js), measured again only when the look, the
// box, the rows or the longest text of a column changed. Null while the widget is not laid out.
function historyFit(item, p, fr, t, headPx, bodyPx) {
  const e = item.el;
  const lens = t.cols.map((c, i) => Math.max(c.header.length, ...t.rows.map((r) => r.cells[i].length)));
  const key = JSON.stringify([item.look.gen, item.w.w, item.w.h, fr.padding, fr.borderWidth, t.rows.length, lens]);
  if (item.fitKey === key) return item.fit;
  // Only a changed key measures (a read of the layout forces one at once).
  if (!measurable(e)) return null;
  const { parts } = item;
  const pad = clampNum(fr.padding, 0, MAX_PX, 0);
  buildHistory(item, p, t, t.rows, headPx, bodyPx);
  const n = t.rows.length;
  const font = Math.max(headPx, bodyPx);
  const fit = fitTable({
    fontPx: font, minPx: minTablePx(p, Math.min(headPx, bodyPx)) * (font / Math.min(headPx, bodyPx)),
    availH: e.clientHeight - 2 * pad, headH: parts.head.offsetHeight + 1, headFixed: 2,
    rowH: n > 0 ? parts.body.offsetHeight / n : 0, rowFixed: 1, rows: n,
    widthScale: cellsWidthScale(parts.table.querySelectorAll('th, td'), 6),
  });
  // The model is near, not exact: leave out rows until the table's last one is inside the box,
  // then the last columns while a text is still too wide at the smallest size.
  fit.cols = t.cols.length;
  const build = () => {
    const cut = historyFirstColumns(t, fit.cols);
    buildHistory(item, p, cut, historyShown(cut.rows, fit.rows, p.newestFirst !== false), headPx * fit.factor, bodyPx * fit.factor);
  };
  for (;;) {
    build();
    if (fit.rows === 0 || fitsBelow(e, parts.table, pad)) break;
    fit.rows--;
  }
  while (fit.cols > 1 && overflows(parts.table)) {
    fit.cols--;
    build();
  }
  item.fitKey = key;
  item.fit = fit;
  return fit;
}

// Builds the column group, the header and the rows `shown` at the given text sizes.
function buildHistory(item, p, t, shown, headPx, bodyPx) {
  const { parts } = item;
  const grid = colorOr(p.gridColor, '#555555');
  setFont(parts.table, p.font, p.bold, false, roundPx(bodyPx));

  parts.cols.replaceChildren(...t.cols.map((c) => {
    const col = el('col');
    col.style.width = c.width.toFixed(3) + '%';
    return col;
  }));
  const hr = el('tr');
  for (const c of t.cols) {
    const th = el('th', 't-' + c.key, c.header);
    th.style.borderColor = grid;
    th.style.backgroundColor = backgroundOr(p.headerBg, '#ffffff');
    th.style.color = colorOr(p.headerColor, '#000000');
    th.style.fontSize = roundPx(headPx);
    hr.append(th);
  }
  parts.head.replaceChildren(hr);

  const rowColor = { big: colorOr(p.bigText, '#ff3030'), reg: colorOr(p.regText, '#30a0ff'), ct: colorOr(p.ctText, '#ffcc00') };
  const numColor = safeColor(p.numColor);
  const lastBg = p.highlightLast !== false ? safeColor(p.lastBg) : '';
  const rows = shown.map((r) => {
    const tr = el('tr', r.filler ? 'filler' : r.cls ? 'h-' + r.cls : '');
    if (r.last) tr.classList.add('last');
    tr.style.color = rowColor[r.cls] || colorOr(p.color, '#ffffff');
    if (r.last && lastBg) tr.style.backgroundColor = lastBg;
    r.cells.forEach((text, i) => {
      const key = t.cols[i].key;
      const td = el('td', 't-' + key, text);
      td.style.borderColor = grid;
      if (key === 'no' && numColor && !r.filler) td.style.color = numColor;
      tr.append(td);
    });
    return tr;
  });
  parts.body.replaceChildren(...rows);
  setStyle(parts.table, 'height', '');
}
