// The settings dialog's setting table editor without a DOM: the grid it edits (setting names, and
// per row its kind and one 1/x denominator per setting), a pasted row of denominators spread over
// a row's cells, the table the grid saves as, and the estimate shown beside it.
import { arr, num, obj, str } from './values.js';
import { settingEstOf } from './setting-bars.js';

export const MSG_TABLE_NAMES = '設定判別表の設定名は2〜8個、空にはできません';
export const MSG_TABLE_X = '設定判別表の分母は1より大きい数にしてください';
export const MSG_TABLE_TWICE = '設定判別表に同じ種類の行が2つあります';
export const MSG_TABLE_ROWS = '設定判別表には1行以上の行が必要です';

/** The kinds a row can count: BIG, REG and payout classes 1…16. */
export const ROW_KINDS = [
  { value: 'big', label: 'BIG' }, { value: 'reg', label: 'REG' },
  ...Array.from({ length: 16 }, (_, i) => ({ value: 'class:' + (i + 1), label: (i + 1) + '枚役' })),
];

/** The grid of a settings record's table: { names: [text], rows: [{ what, x: [text] }], prior }. */
export function gridOf(table) {
  const t = obj(table);
  const names = arr(t.names).map(str);
  return {
    names,
    rows: arr(t.rows).map((r) => ({ what: str(obj(r).what), x: names.map((_, i) => fmtX(arr(obj(r).x)[i])) })),
    prior: arr(t.prior).length === names.length ? arr(t.prior).slice() : [],
  };
}

const fmtX = (v) => (typeof v === 'number' && Number.isFinite(v) ? String(v) : str(v));

/** A new grid of six settings 1…6 with a BIG and a REG row. */
export function newGrid() {
  const names = ['1', '2', '3', '4', '5', '6'];
  return { names, rows: ['big', 'reg'].map((what) => ({ what, x: names.map(() => '') })), prior: [] };
}

/**
 * The numbers of a pasted text: "1/287.4 1/273.1", "287.4\t273.1" or "287.4, 273.1" all give
 * [287.4, 273.1]; a piece that is no number gives NaN (so the save refuses it).
 */
export function pastedDenominators(text) {
  return str(text).split(/[\s,、，;]+/).filter((p) => p !== '')
    .map((p) => p.replace(/^1\s*[/／]/, '').replace(/[，,]/g, ''))
    .map((p) => (/^[0-9]*\.?[0-9]+$/.test(p) ? Number(p) : NaN));
}

/**
 * Spreads a pasted text over row `r` of the grid from cell `from` on. A single number is left to
 * the cell as typed (false is returned); several fill the following cells (true).
 */
export function pasteRow(grid, r, from, text) {
  const xs = pastedDenominators(text);
  if (xs.length < 2) return false;
  const row = grid.rows[r];
  xs.forEach((x, i) => { if (from + i < row.x.length) row.x[from + i] = Number.isNaN(x) ? '' : String(x); });
  return true;
}

/** The table to save from the grid: { table } ({} for no rows and no names), or { error }. */
export function tableOfGrid(grid) {
  const g = obj(grid);
  const names = arr(g.names).map((n) => str(n).trim());
  const rows = arr(g.rows);
  if (names.length === 0 && rows.length === 0) return { table: {} };
  if (names.length < 2 || names.length > 8 || names.some((n) => n === '')) return { error: MSG_TABLE_NAMES };
  if (rows.length === 0) return { error: MSG_TABLE_ROWS };
  const seen = new Set();
  const out = [];
  for (const r of rows) {
    const what = str(obj(r).what);
    if (seen.has(what)) return { error: MSG_TABLE_TWICE };
    seen.add(what);
    const x = names.map((_, i) => { const v = str(arr(obj(r).x)[i]).trim(); return /^[0-9]*\.?[0-9]+$/.test(v) ? Number(v) : NaN; });
    if (x.some((v) => !(v > 1))) return { error: MSG_TABLE_X };
    out.push({ what, x });
  }
  const table = { names, rows: out };
  const prior = arr(g.prior).map((v) => num(v, 0));
  if (prior.length === names.length) table.prior = prior;
  return { table };
}

/** The estimate of a record as the dialog shows it: "設定1 12.0%" lines and the expected setting. */
export function estimateLines(rec) {
  const est = settingEstOf(rec);
  if (!est) return [];
  const lines = est.names.map((n, i) => (i === est.best ? '★' : '　') + '設定' + n + '  ' + (est.post[i] * 100).toFixed(1) + '%');
  if (est.expected !== null) lines.push('期待設定  ' + est.expected.toFixed(2));
  return lines;
}

/** The grid with `n` settings (2…8): names and cells kept where they exist, new ones numbered. */
export function resizeGrid(grid, n) {
  const count = Math.min(8, Math.max(2, Math.trunc(num(n, 6))));
  const g = obj(grid);
  const names = Array.from({ length: count }, (_, i) => (i < arr(g.names).length ? str(g.names[i]) : String(i + 1)));
  const rows = arr(g.rows).map((r) => ({ what: str(r.what), x: names.map((_, i) => str(arr(r.x)[i])) }));
  return { names, rows, prior: [] };
}
