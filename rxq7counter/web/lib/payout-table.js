// The payout-analysis table's content without a DOM: the header line (games and base), and per
// row its label, mark, count, probability, share, countdown and picture.

import { baseFails } from './fields.js';
import { clampNum, safeColor } from './frame.js';
import { safePicture } from './images.js';
import { ctName, settingsOf, statsOf } from './machine-record.js';
import { payoutRowLabel, payoutRows } from './payout-rows.js';
import { arr, num } from './values.js';

/** The marks of the bonus rows: BB a red square, RB a white square with a black border. */
export const BB_MARK = '#e01010';

// The count of a row in the statistics.
function rowCount(row, s) {
  if (row === 'BB') return num(s.bigCount, 0);
  if (row === 'RB') return num(s.regCount, 0);
  if (row === 'CT') return num(s.ctCount, 0);
  return num(arr(s.payouts)[row], 0);
}

/**
 * The table of a payout widget for a machine record and its effective properties:
 * { header: { games, base } | null, cols: { mark, count, prob, pct, cd }, rows: [{ row, label,
 * mark, count, prob, pct, cd, picture }] }. `mark` is { kind: 'bb' | 'rb' | 'class', color } or
 * null; `cd` is the countdown text ("" where the class has none); `picture` the class's picture
 * address when `imgMode` shows pictures and the setting passes the picture rule.
 */
export function payoutTable(rec, props) {
  const p = props && typeof props === 'object' ? props : {};
  const s = statsOf(rec);
  const set = settingsOf(rec);
  const games = num(s.games, 0);
  const imgMode = p.imgMode === 'left' || p.imgMode === 'only' ? p.imgMode : 'none';
  const cols = {
    mark: p.showMark !== false, count: p.showCount !== false, prob: p.showProb !== false,
    pct: p.showPct !== false, cd: p.showCd !== false,
  };
  let header = null;
  if (p.showHeader !== false) {
    const base = num(s.base, 0);
    header = { games: String(Math.round(games)), base: baseFails(s) ? 'データ異常' : base !== 0 ? base.toFixed(5) : '' };
  }
  const rows = [];
  for (const row of payoutRows(p.rows)) {
    const count = rowCount(row, s);
    if (p.hideZeroRows === true && count === 0) continue;
    const cls = Number.isInteger(row);
    let mark = null;
    if (row === 'BB') mark = { kind: 'bb', color: BB_MARK };
    else if (row === 'RB') mark = { kind: 'rb', color: '#ffffff' };
    else if (cls && arr(set.mark)[row] === true) mark = { kind: 'class', color: safeColor(arr(set.markColor)[row]) || '#888888' };
    const start = cls ? num(arr(set.countdown)[row], 0) : 0;
    rows.push({
      row,
      label: payoutRowLabel(row, ctName(rec)),
      mark,
      count: String(Math.round(count)),
      prob: count > 0 ? '1/' + (games / count).toFixed(2) : '',
      pct: count > 0 && games > 0 ? ((count / games) * 100).toFixed(2) + '%' : '',
      cd: start > 0 ? String(Math.round(num(arr(s.countdownLeft)[row], 0))) : '',
      picture: cls && imgMode !== 'none' ? safePicture(arr(set.payoutImg)[row]) : '',
    });
  }
  return { header, cols, rows, imgMode };
}

/**
 * The picture size of the payout rows: `imgSize` when above 0, else max(10, min(2.4 × font size,
 * floor(available height ÷ rows) − 6)), the available height being the inner height less 1.7 ×
 * font size for a header.
 */
export function payoutPictureSize(props, innerH, rowCount, fontPx, withHeader) {
  const p = props && typeof props === 'object' ? props : {};
  const fixed = clampNum(p.imgSize, 0, 4096, 0);
  if (fixed > 0) return fixed;
  const avail = num(innerH, 0) - (withHeader ? 1.7 * fontPx : 0);
  const per = Math.floor(avail / Math.max(1, rowCount)) - 6;
  return Math.max(10, Math.min(2.4 * fontPx, per));
}

/** The label of the last row that stands for the classes a table leaves out. */
export const otherRowsLabel = (n) => '他 ' + n + ' 種';

/**
 * The rows a payout table shows when only `n` fit: all when they do; else the bonus rows and the
 * classes with the most hits (ties in list order), in list order, and a last row
 * { row: 'other', label: "他 N 種", count } for the N rows left out (count: their hits).
 */
export function payoutShown(rows, n) {
  const list = Array.isArray(rows) ? rows.filter((r) => r && typeof r === 'object') : [];
  const fit = Math.max(0, Math.floor(num(n, 0)));
  if (list.length <= fit) return list;
  if (fit === 0) return [];
  const rank = list.map((r, i) => ({ r, i, bonus: !Number.isInteger(r.row), hits: num(Number(r.count), 0) }));
  rank.sort((a, b) => (b.bonus - a.bonus) || (b.hits - a.hits) || (a.i - b.i));
  const keep = new Set(rank.slice(0, fit - 1).map((x) => x.i));
  const left = rank.slice(fit - 1);
  const hits = left.reduce((s, x) => s + x.hits, 0);
  const out = list.filter((_, i) => keep.has(i));
  out.push({
    row: 'other', label: otherRowsLabel(left.length), mark: null, count: String(hits), prob: '', pct: '', cd: '', picture: '',
  });
  return out;
}
