// The history view's content: the selected machine's BIG/REG history (CT left out) cut into
// columns of a chosen number of rows, chains of at least the chosen length marked, and the same
// tables as markup for an auction listing (table attributes and font tags only, every value
// escaped).
import { historyOf, statsOf } from './machine-record.js';
import { esc } from './text.js';
import { arr, num, obj, str } from './values.js';

export const ROW_CHOICES = [{ value: 20, label: '20' }, { value: 30, label: '30' }, { value: 50, label: '50' }, { value: 0, label: '全部' }];
export const HI_CHOICES = [2, 3, 4, 5];
export const DEFAULT_ROWS = 30;
export const DEFAULT_HI = 3;
export const COLORS = { BIG: '#dd0000', REG: '#0055dd', CT: '#008800' };
export const CHAIN_BG = '#fff2a8';
export const CHAIN_CELL_BG = '#ffd84a';
export const HEADS = ['No', 'Game数', '種別', '獲得数', '連'];
export const MSG_COPIED = 'コピーしました（ヤフオクは「HTMLタグ入力」に貼り付け）';

/**
 * The history rows: { no, g, type, gain, ren, chain, chainLen } for each non-CT entry; a bonus with
 * `ren` ≤ 1 (or the first) starts a chain, as the meter groups them.
 */
export function historyRows(rec) {
  const out = [];
  const lengths = [];
  let chain = -1;
  for (const e of historyOf(rec)) {
    if (!e || typeof e !== 'object' || e.type === 'CT') continue;
    if (chain < 0 || num(e.ren, 0) <= 1) {
      chain = lengths.length;
      lengths.push(0);
    }
    lengths[chain]++;
    out.push({
      no: num(e.no, out.length + 1), g: num(e.g, 0), type: e.type === 'BIG' ? 'BIG' : 'REG',
      gain: num(e.gain, 0), ren: num(e.ren, 0), chain,
    });
  }
  for (const r of out) r.chainLen = lengths[r.chain];
  return out;
}

/**
 * The view: { name, games, big, reg, columns } where each column is a list of rows with `hi`
 * (the chain is marked) and `span` (on the first row of a marked chain's run inside the column:
 * how many rows its merged cell covers; 0 on the rows it covers).
 */
export function historyView(rec, rowsPerColumn = DEFAULT_ROWS, hiFrom = DEFAULT_HI) {
  const rows = historyRows(rec);
  const per = rowsPerColumn > 0 ? rowsPerColumn : Math.max(1, rows.length);
  const columns = [];
  for (let i = 0; i < rows.length; i += per) {
    const col = rows.slice(i, i + per).map((r) => ({ ...r, hi: r.chainLen >= hiFrom, span: 1 }));
    for (let k = 0; k < col.length; k++) {
      if (!col[k].hi) continue;
      let j = k;
      while (j + 1 < col.length && col[j + 1].chain === col[k].chain) j++;
      col[k].span = j - k + 1;
      for (let x = k + 1; x <= j; x++) col[x].span = 0;
      k = j;
    }
    columns.push(col);
  }
  const s = statsOf(rec);
  return {
    name: str(s.name), games: num(s.games, 0), big: num(s.bigCount, 0), reg: num(s.regCount, 0),
    columns,
  };
}

/** The summary line above the tables. */
export function summaryText(view) {
  const v = obj(view);
  return (v.name ? v.name + '　' : '') + '総ゲーム数 ' + v.games + 'G　BIG ' + v.big + '回　REG ' + v.reg + '回';
}

function cellMarkup(text, attrs, font) {
  const f = font ? '<font' + Object.entries(font).map(([k, v]) => ' ' + k + '="' + esc(v) + '"').join('') + '>' + esc(text) + '</font>' : esc(text);
  return '<td' + attrs + '>' + f + '</td>';
}

/** The copied markup: the summary and the tables side by side, table attributes and font tags only. */
export function historyMarkup(view) {
  const v = { ...obj(view), columns: arr(obj(view).columns).map(arr) };
  const parts = ['<table border="0" cellpadding="4" cellspacing="0"><tr><td colspan="' + Math.max(1, v.columns.length) + '"><font size="4"><b>' + esc(summaryText(v)) + '</b></font></td></tr><tr>'];
  for (const col of v.columns) {
    parts.push('<td valign="top"><table border="1" cellpadding="3" cellspacing="0" bordercolor="#999999"><tr bgcolor="#eeeeee">');
    for (const h of HEADS) parts.push('<th><font size="2">' + esc(h) + '</font></th>');
    parts.push('</tr>');
    for (const item of col) {
      const r = obj(item);
      const color = COLORS[r.type] || '#000000';
      parts.push('<tr' + (r.hi ? ' bgcolor="' + CHAIN_BG + '"' : '') + ' align="right">');
      parts.push(cellMarkup(r.no, ''));
      parts.push(cellMarkup(r.g, ''));
      parts.push(cellMarkup(r.type, ' align="center"', { color }));
      parts.push(cellMarkup(r.gain, '', { color }));
      if (!r.hi) parts.push(cellMarkup(r.ren, ''));
      else if (r.span > 0) parts.push(cellMarkup(r.chainLen + '連', ' rowspan="' + r.span + '" align="center" valign="middle" bgcolor="' + CHAIN_CELL_BG + '"', { color: '#dd0000', size: '5' }));
      parts.push('</tr>');
    }
    parts.push('</table></td>');
  }
  parts.push('</tr></table>');
  return parts.join('');
}
