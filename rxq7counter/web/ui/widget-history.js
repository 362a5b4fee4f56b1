// The history widget: a table of the bonus history (lib/history-table.js computes it). The
// table is rebuilt only when its content or look changed.
import { clampNum, colorOr, MAX_PX, safeColor } from '../lib/frame.js';
import { historyTable } from '../lib/history-table.js';
import { el } from './dom.js';
import { backgroundOr, countDraw, ensureTableStyles } from './table-dom.js';
import { roundPx, setFont, setStyle } from './style.js';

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
  const { parts } = item;
  const t = historyTable(rec, p, editor);
  const sig = JSON.stringify([t, p, item.w.w, item.w.h]);
  if (sig === item.sig) return;
  item.sig = sig;
  countDraw(item);
  const grid = colorOr(p.gridColor, '#555555');
  const headPx = clampNum(p.headerSize, 0, MAX_PX, 13) || 12;
  const bodyPx = clampNum(p.fontSize, 0, MAX_PX, 13) || 12;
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
  const rows = t.rows.map((r) => {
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
