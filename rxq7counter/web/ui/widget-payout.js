// The payout widget: the payout-class analysis table (lib/payout-table.js computes it), with the
// header line of games and base, marks and the class pictures. Rebuilt only when it changed.
import { clampNum, colorOr, innerSize, MAX_PX } from '../lib/frame.js';
import { payoutPictureSize, payoutShown, payoutTable } from '../lib/payout-table.js';
import { fitTable, minTablePx } from '../lib/table-fit.js';
import { el, setText } from './dom.js';
import { backgroundOr, countDraw, ensureTableStyles } from './table-dom.js';
import { roundPx, setFont } from './style.js';
import { cellsWidthScale, fitsBelow, measurable } from './table-measure.js';

/** The parts of a payout widget: the header line and the table. */
export function createPayout(e, parts) {
  ensureTableStyles(e.ownerDocument);
  parts.head = el('div', 'pt-head');
  parts.games = el('span', 'pt-games');
  parts.base = el('span', 'pt-base');
  parts.head.append(parts.games, parts.base);
  parts.table = el('table');
  parts.cols = el('colgroup');
  parts.body = el('tbody');
  parts.table.append(parts.cols, parts.body);
  e.append(parts.head, parts.table);
}

function markCell(mark) {
  const td = el('td', 'pt-mark');
  if (!mark) return td;
  const sq = el('span', 'pt-sq');
  sq.style.backgroundColor = mark.color;
  if (mark.kind === 'rb') {
    sq.style.borderStyle = 'solid';
    sq.style.borderWidth = '2px';
    sq.style.borderColor = '#000000';
  }
  td.append(sq);
  return td;
}

/** Draws the payout table of a machine record, unless nothing it shows changed. */
export function drawPayout(item, p, fr, rec) {
  const { parts, w } = item;
  const t = payoutTable(rec, p);
  const sig = JSON.stringify([t, item.look.gen, w.w, w.h, fr.padding, fr.borderWidth]);
  if (sig === item.sig) return;
  item.sig = sig;
  countDraw(item);
  const font = clampNum(p.fontSize, 0, MAX_PX, 12) || 12;
  const fit = payoutFit(item, p, fr, t, font);
  buildPayout(item, p, fr, t, fit ? payoutShown(t.rows, fit.rows) : t.rows, fit ? fit.fontPx : font);
}

// The fit of the table to its box, measured again only when what it depends on changed: the
// look, the box, the rows and the longest text of each column (counts change every game, their
// lengths seldom). Null while the widget is not laid out.
function payoutFit(item, p, fr, t, font) {
  const e = item.el;
  const lens = ['label', 'count', 'prob', 'pct', 'cd'].map((k) => Math.max(0, ...t.rows.map((r) => r[k].length)));
  const key = JSON.stringify([item.look.gen, item.w.w, item.w.h, fr.padding, fr.borderWidth, t.rows.length, t.header, lens,
    t.rows.map((r) => !!r.picture)]);
  if (item.fitKey === key) return item.fit;
  // Only a changed key measures (a read of the layout forces one at once).
  if (!measurable(e)) return null;
  const { parts } = item;
  const pad = clampNum(fr.padding, 0, MAX_PX, 0);
  buildPayout(item, p, fr, t, t.rows, font);
  const n = t.rows.length;
  const tableH = parts.table.offsetHeight;
  const cells = [...parts.body.querySelectorAll('td')];
  const fit = fitTable({
    fontPx: font, minPx: minTablePx(p, font), availH: e.clientHeight - 2 * pad,
    headH: t.header ? parts.head.offsetHeight : 0, rowH: n > 0 ? (tableH - 2) / n : 0, rowFixed: 4, headFixed: 0,
    rows: n, widthScale: cellsWidthScale(cells, 6, t.header ? [parts.head] : []),
  });
  // The model is near, not exact: leave out rows until the table's last one is inside the box.
  for (;;) {
    buildPayout(item, p, fr, t, payoutShown(t.rows, fit.rows), fit.fontPx);
    if (fit.rows === 0 || fitsBelow(e, parts.table, pad)) break;
    fit.rows--;
  }
  item.fitKey = key;
  item.fit = fit;
  return fit;
}

// Sets the texts that change with every game (the header's numbers, the count, probability,
// share and countdown cells) in the rows built for the same shape.
function refreshPayout(parts, t, shown) {
  if (t.header) {
    setText(parts.games, '総回数 ' + t.header.games);
    setText(parts.base, 'ベース値 ' + t.header.base);
  }
  shown.forEach((r, i) => {
    for (const [key, td] of parts.cells[i]) setText(td, r[key]);
  });
}

// Builds the header line and the rows at text size `font`; rows of the same shape as the last
// ones built (look, box, size, columns, the classes with their marks and pictures) only take
// their new texts.
function buildPayout(item, p, fr, t, shown, font) {
  const { parts, w } = item;
  const shape = JSON.stringify([item.look.gen, font, w.w, w.h, fr.padding, fr.borderWidth, !!t.header, t.cols, t.imgMode,
    shown.map((r) => [r.row, r.label, r.picture, r.mark])]);
  if (parts.shape === shape) {
    refreshPayout(parts, t, shown);
    return;
  }
  parts.shape = shape;
  parts.cells = [];
  const text = colorOr(p.textColor, '#000000');
  const grid = colorOr(p.gridColor, '#808080');
  const cellBg = backgroundOr(p.cellBg, '#ffffff');
  const labelBg = backgroundOr(p.labelBg, '#d4d0c8');
  for (const e of [parts.head, parts.table]) {
    setFont(e, p.font, p.bold, false, roundPx(font));
    e.style.color = text;
  }
  parts.head.style.display = t.header ? '' : 'none';
  if (t.header) {
    parts.games.textContent = '総回数 ' + t.header.games;
    parts.base.textContent = 'ベース値 ' + t.header.base;
  }
  const inner = innerSize(clampNum(w.w, 1, 16384, 100), clampNum(w.h, 1, 16384, 100), fr, 1);
  const pic = payoutPictureSize(p, inner.h, shown.length, font, !!t.header);
  // Column weights: a narrow mark, a wide label (wider with pictures), the count, and the widest
  // number, the probability ("1/1000.00" is nine characters).
  const weights = [];
  if (t.cols.mark) weights.push(1.2);
  weights.push(t.imgMode === 'none' ? 4 : t.imgMode === 'only' ? 2.6 : 5);
  for (const [on, v] of [[t.cols.count, 2.4], [t.cols.prob, 4.4], [t.cols.pct, 2.8], [t.cols.cd, 2.2]]) if (on) weights.push(v);
  const sum = weights.reduce((a, b) => a + b, 0);
  parts.cols.replaceChildren(...weights.map((v) => {
    const col = el('col');
    col.style.width = ((v / sum) * 100).toFixed(3) + '%';
    return col;
  }));
  const withPictures = shown.some((r) => r.picture);
  const rows = shown.map((r) => {
    const tr = el('tr');
    const cells = [];
    parts.cells.push(cells);
    tr.setAttribute('data-row', String(r.row));
    // With pictures every row is as high as a picture, so the table stays even.
    if (withPictures) tr.style.height = roundPx(pic + 2);
    if (t.cols.mark) tr.append(markCell(r.mark));
    const label = el('td', 'pt-label');
    label.style.backgroundColor = labelBg;
    label.style.borderColor = labelBg === 'transparent' ? grid : labelBg;
    if (r.picture) {
      const img = el('img');
      img.alt = '';
      img.draggable = false;
      img.src = r.picture;
      img.style.width = roundPx(pic);
      img.style.height = roundPx(pic);
      label.append(img);
    }
    if (!r.picture || t.imgMode !== 'only') label.append(document.createTextNode(r.label));
    tr.append(label);
    for (const [on, key] of [[t.cols.count, 'count'], [t.cols.prob, 'prob'], [t.cols.pct, 'pct'], [t.cols.cd, 'cd']]) {
      if (!on) continue;
      const td = el('td', 'pt-' + key, r[key]);
      td.style.backgroundColor = cellBg;
      td.style.borderColor = grid;
      tr.append(td);
      cells.push([key, td]);
    }
    return tr;
  });
  parts.body.replaceChildren(...rows);
}
