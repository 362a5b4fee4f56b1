// The history table's content without a DOM: the columns with their headers and width shares,
// the rows (entries chosen, ordered and cut, then filler rows) and every cell's text.

import { histColumns, histHeader, histWidths } from './history-columns.js';
import { ctName, historyOf, histTypeName } from './machine-record.js';
import { clampNum } from './frame.js';
import { num } from './values.js';

/** The most rows a table draws, whatever a layout asks for. */
export const MAX_HIST_ROWS = 500;

const pad2 = (n) => (n < 10 ? '0' : '') + n;
const int = (v) => String(Math.round(num(v, 0)));
const signed = (v) => {
  const n = Math.round(num(v, 0));
  return n > 0 ? '+' + n : String(n);
};
const pct = (v) => num(v, 0).toFixed(2) + '%';
const prob = (v) => {
  const n = Math.round(num(v, 0));
  return n > 0 ? String(n) : '';
};

/** The local hh:mm of an entry's start, else its end; empty when both are 0. */
export function entryTime(e) {
  const t = num(e && e.start, 0) || num(e && e.end, 0);
  if (!(t > 0)) return '';
  const d = new Date(t);
  return pad2(d.getHours()) + ':' + pad2(d.getMinutes());
}

const CELL = {
  no: (e) => String(Math.max(0, Math.round(num(e.no, 0)))).padStart(3, '0'),
  g: (e) => int(e.g),
  type: (e, rec) => histTypeName(e.type, rec) + ' ' + int(e.typeNo),
  gain: (e) => int(e.gain),
  ren: (e) => (Math.round(num(e.ren, 0)) === 0 ? '' : int(e.ren)),
  totalG: (e) => int(e.totalG),
  counter: (e) => signed(e.counter),
  rate: (e) => pct(e.rate),
  bizRate: (e) => pct(e.bizRate),
  money: (e) => signed(e.money),
  bbProb: (e) => prob(e.bbProb),
  rbProb: (e) => prob(e.rbProb),
  ctProb: (e) => prob(e.ctProb),
  combProb: (e) => prob(e.combProb),
  bonusG: (e) => int(e.bonusG),
  time: (e) => entryTime(e),
};

/** The text of one cell of a history entry. */
export function histCell(key, entry, rec) {
  const f = Object.prototype.hasOwnProperty.call(CELL, key) ? CELL[key] : null;
  return f && entry && typeof entry === 'object' ? f(entry, rec) : '';
}

// Rows the editor shows where a machine has no history yet, so the table can be laid out.
const SAMPLE = [
  { no: 1, type: 'BIG', typeNo: 1, g: 123, gain: 312, ren: 1, totalG: 148, counter: -64, rate: 85.5, bizRate: 85.5, money: -1280, bbProb: 148, rbProb: 0, ctProb: 0, combProb: 148, bonusG: 24, start: 0, end: 0 },
  { no: 2, type: 'REG', typeNo: 1, g: 31, gain: 104, ren: 2, totalG: 187, counter: 32, rate: 105.7, bizRate: 105.7, money: 640, bbProb: 187, rbProb: 187, ctProb: 0, combProb: 94, bonusG: 8, start: 0, end: 0 },
  { no: 3, type: 'BIG', typeNo: 2, g: 402, gain: 298, ren: 1, totalG: 613, counter: -980, rate: 46.7, bizRate: 46.7, money: -19600, bbProb: 307, rbProb: 613, ctProb: 0, combProb: 204, bonusG: 25, start: 0, end: 0 },
];

const CLASS = { BIG: 'big', REG: 'reg', CT: 'ct' };

/**
 * The table of a history widget for a machine record and its effective properties:
 * { cols: [{ key, header, width }], rows: [{ cls, last, cells, filler }] }. Entries are the
 * history (CT entries only with `includeCT`), the last `rows` of them (all for 0), newest first
 * with `newestFirst`; the newest history entry's row has `last`; empty filler rows make up
 * `rows`. With `editor` and no history, sample rows stand in.
 */
export function historyTable(rec, props, editor = false) {
  const p = props && typeof props === 'object' ? props : {};
  const keys = histColumns(p.columns);
  const widths = histWidths(keys, p.colWidths);
  const ct = ctName(rec);
  const cols = keys.map((key, i) => ({ key, header: histHeader(key, ct), width: widths[i] }));
  let all = historyOf(rec).filter((e) => e && typeof e === 'object');
  if (all.length === 0 && editor) all = SAMPLE;
  const newest = all[all.length - 1];
  let list = p.includeCT === false ? all.filter((e) => e.type !== 'CT') : all;
  const want = Math.round(clampNum(p.rows, 0, MAX_HIST_ROWS, 12));
  const cut = want > 0 ? want : MAX_HIST_ROWS;
  if (list.length > cut) list = list.slice(list.length - cut);
  if (p.newestFirst !== false) list = list.slice().reverse();
  const rows = list.map((e) => ({
    cls: CLASS[e.type] || '',
    last: e === newest,
    cells: keys.map((k) => histCell(k, e, rec)),
    filler: false,
  }));
  for (let i = rows.length; i < want; i++) rows.push({ cls: '', last: false, cells: keys.map(() => ''), filler: true });
  return { cols, rows };
}

/**
 * The rows of a history table when only `n` of them fit: the newest entries (first rows when the
 * table is newest first, else the last entries), then filler rows up to `n`.
 */
export function historyShown(rows, n, newestFirst = true) {
  const list = Array.isArray(rows) ? rows.filter((r) => r && typeof r === 'object') : [];
  const fit = Math.max(0, Math.floor(num(n, 0)));
  if (list.length <= fit) return list;
  const real = list.filter((r) => !r.filler);
  const fillers = list.filter((r) => r.filler);
  const kept = newestFirst ? real.slice(0, fit) : real.slice(Math.max(0, real.length - fit));
  return kept.concat(fillers.slice(0, fit - kept.length));
}

/**
 * The table with only its first `k` columns (at least one), their width shares scaled to fill
 * the width again: for a table too narrow for all its columns at its smallest text.
 */
export function historyFirstColumns(table, k) {
  const t = table && typeof table === 'object' ? table : { cols: [], rows: [] };
  const cols = Array.isArray(t.cols) ? t.cols : [];
  const n = Math.max(1, Math.min(cols.length, Math.floor(num(k, cols.length))));
  const kept = cols.slice(0, n);
  const sum = kept.reduce((s, c) => s + num(c.width, 0), 0);
  return {
    cols: kept.map((c) => ({ ...c, width: sum > 0 ? (num(c.width, 0) / sum) * 100 : 100 / n })),
    rows: (Array.isArray(t.rows) ? t.rows : []).map((r) => ({ ...r, cells: (r && Array.isArray(r.cells) ? r.cells : []).slice(0, n) })),
  };
}
