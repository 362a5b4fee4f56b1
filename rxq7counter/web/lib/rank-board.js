// The ranking board's content without a DOM: the query it asks the core for, its title, columns,
// rows (or the message instead of rows), the own row and the sizes. Names and teams come from the
// ranking server: they are text, drawn with textContent.

import { clampNum, colorOr, MAX_PX } from './frame.js';
import { arr, num, obj, str } from './values.js';

/** How long a fetched board is used before it is asked again, ms. */
export const BOARD_FRESH_MS = 60000;

const METRICS = { diff: ['差枚', '枚'], games: ['総回転', 'G'], bonus: ['ボーナス回数', '回'], hamari: ['最大ハマり', 'G'] };
const PERIODS = { day: '今日の', month: '今月の', all: '累計' };
const SCOPES = ['all', 'pref', 'mymodel', 'team', 'prefvs'];

const metricOf = (p) => (Object.prototype.hasOwnProperty.call(METRICS, p.metric) ? p.metric : 'diff');
const periodOf = (p) => (Object.prototype.hasOwnProperty.call(PERIODS, p.period) ? p.period : 'day');
const scopeOf = (p) => (SCOPES.includes(p.scope) ? p.scope : 'all');

/** The metric's name ("差枚", "総回転", "ボーナス回数", "最大ハマり"). */
export const metricName = (metric) => METRICS[metricOf({ metric })][0];

/** The query string of /api/rank/board for a widget's properties and its machine number. */
export function boardQuery(props, machine) {
  const p = obj(props);
  const q = new URLSearchParams({ metric: metricOf(p), scope: scopeOf(p), period: periodOf(p) });
  if (scopeOf(p) === 'mymodel') q.set('m', String(Math.max(1, Math.round(num(machine, 1))) || 1));
  return q.toString();
}

/** The configured row count: clamp(rows, 1, 50), 0 counting as 10. */
export function boardRowCount(props) {
  const r = Math.round(num(obj(props).rows, 10));
  return r === 0 ? 10 : Math.min(50, Math.max(1, r));
}

/** A value as the board shows it: grouped digits, a sign for the difference, and the unit. */
export function boardValue(metric, v) {
  const m = metricOf({ metric });
  const n = Math.round(num(v, 0));
  const digits = String(Math.abs(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  const sign = m === 'diff' ? (n > 0 ? '+' : n < 0 ? '-' : '') : n < 0 ? '-' : '';
  return sign + digits + METRICS[m][1];
}

// A row of the server's answer, read defensively (the server may say nickname/prefName).
function readRow(r) {
  const o = obj(r);
  return {
    rank: Math.round(num(o.rank, 0)),
    name: str(o.name !== undefined ? o.name : o.nickname),
    pref: str(o.pref !== undefined && typeof o.pref === 'string' ? o.pref : o.prefName),
    team: str(o.team),
    value: num(o.value, 0),
    members: o.members === undefined || o.members === null ? null : Math.max(0, Math.round(num(o.members, 0))),
  };
}

/** The board's title: `title`, none for "-", else composed from period, scope and metric. */
export function boardTitle(props, data, editor = false) {
  const p = obj(props);
  const t = str(p.title);
  if (t === '-') return '';
  if (t !== '') return t;
  const d = obj(data);
  const scope = scopeOf(p);
  let word;
  if (scope === 'pref') {
    const first = arr(d.items).length ? readRow(d.items[0]).pref : '';
    word = first || (d.me ? readRow(d.me).pref : '') || '県内';
  } else if (scope === 'mymodel') {
    word = (str(obj(d.model).name) || (editor ? '機種名' : '機種別')) + ' ';
  } else {
    word = { all: '全国', team: 'チーム対抗', prefvs: '都道府県対抗' }[scope];
  }
  return PERIODS[periodOf(p)] + word + 'ランキング\u3000' + metricName(p.metric);
}

/**
 * The columns: [{ key, header, weight }] — rank, name, prefecture (with `showPref` outside the
 * prefecture board), team (with `showTeam`), value; the group boards (team, prefvs) show neither
 * prefecture nor team and head their name column "チーム" or "都道府県".
 */
export function boardColumns(props) {
  const p = obj(props);
  const scope = scopeOf(p);
  const group = scope === 'team' || scope === 'prefvs';
  const cols = [{ key: 'rank', header: '順位', weight: 3.2 }];
  cols.push({ key: 'name', header: scope === 'team' ? 'チーム' : scope === 'prefvs' ? '都道府県' : '名前', weight: 9 });
  if (!group && p.showPref !== false && scope !== 'pref') cols.push({ key: 'pref', header: '都道府県', weight: 4.6 });
  if (!group && p.showTeam === true) cols.push({ key: 'team', header: 'チーム', weight: 6 });
  cols.push({ key: 'value', header: metricName(p.metric), weight: 6 });
  return cols;
}

/** The rows the editor shows before any answer. */
export function sampleRows(props) {
  const diff = metricOf(obj(props)) === 'diff';
  return Array.from({ length: 10 }, (_, i) => {
    const n = i + 1;
    return { rank: n, name: 'プレイヤー' + n, pref: '東京都', team: 'チーム', value: (diff ? 3000 : 6000) - 250 * n, members: null };
  });
}

/**
 * The message shown instead of rows, or "" when there are rows: no answer yet ("読み込み中…"; the
 * editor shows sample rows instead), the model not set ("nomodel"), another failure, or an answer
 * without items.
 */
export function boardMessage(entry, editor = false) {
  const e = obj(entry);
  if (e.data) return arr(obj(e.data).items).length ? '' : 'まだ参加者がいません';
  if (editor && !e.err) return '';
  if (e.err === 'nomodel') return '機種別ランキングの機種が未設定です';
  if (e.err) return 'ランキングを取得できません';
  return '読み込み中…';
}

/**
 * The board for a cache entry ({ data, err }): { title, cols, rows: [{ rank, name, members,
 * pref, team, value, valueText, me }], meRow (appended own row or null), message, count (the
 * configured row count), group }.
 */
export function boardView(props, entry, editor = false) {
  const p = obj(props);
  const e = obj(entry);
  const data = e.data ? obj(e.data) : null;
  const count = boardRowCount(p);
  const metric = metricOf(p);
  const scope = scopeOf(p);
  const message = boardMessage(e, editor);
  let list = [];
  if (data) list = arr(data.items).slice(0, count).map(readRow);
  else if (editor && !e.err) list = sampleRows(p).slice(0, count);
  const me = data && p.highlightMe !== false && data.me && typeof data.me === 'object' ? readRow(data.me) : null;
  const isMe = (r) => !!me && r.rank === me.rank && r.name === me.name;
  const rows = (message ? [] : list).map((r) => ({ ...r, valueText: boardValue(metric, r.value), me: isMe(r) }));
  let meRow = null;
  if (me && p.meRow !== false && !message && !rows.some((r) => r.me)) meRow = { ...me, valueText: boardValue(metric, me.value), me: true };
  return {
    title: boardTitle(p, data, editor),
    cols: boardColumns(p),
    rows,
    meRow,
    message,
    count,
    group: scope === 'team' || scope === 'prefvs',
    metric,
    updated: data && p.showUpdated === true && str(data.updated) !== '' ? str(data.updated) + ' 更新' : '',
  };
}

/** The colour of a row's rank and value: top three by rank, the difference by sign. */
export function rowColors(props, line, metric) {
  const p = obj(props);
  const row = obj(line);
  const text = colorOr(p.textColor, '#ffffff');
  if (row.me) return { rank: colorOr(p.meColor, '#ffffff'), value: colorOr(p.meColor, '#ffffff'), text: colorOr(p.meColor, '#ffffff') };
  const top = { 1: colorOr(p.top1, '#ffd700'), 2: colorOr(p.top2, '#d0d6de'), 3: colorOr(p.top3, '#e3a160') }[row.rank];
  let value = top || text;
  if (metric === 'diff' && row.value > 0) value = colorOr(p.plusColor, '#ff6b6b');
  else if (metric === 'diff' && row.value < 0) value = colorOr(p.minusColor, '#5aa9ff');
  return { rank: top || text, value, text };
}

/**
 * The sizes: with R the configured row count, units = R + own row + header + 1.3 for a title +
 * 0.8 for the update line; row height r = max(6, (inner height − (R + 2)) ÷ units); font size
 * `fontSize` or max(8, floor(0.62r)); title 1.3r high at min(0.85r, 1.15 × font size).
 */
export function boardSizes(props, view, innerH) {
  const p = obj(props);
  const v = obj(view);
  const R = Math.max(1, Math.round(num(v.count, 10)));
  const units = R + (v.meRow ? 1 : 0) + (p.showHeader !== false ? 1 : 0) + (v.title ? 1.3 : 0) + (v.updated ? 0.8 : 0);
  const H = Math.max(10, num(innerH, 10));
  const r = Math.max(6, (H - (R + 2)) / units);
  const font = clampNum(p.fontSize, 0, MAX_PX, 0) || Math.max(8, Math.floor(0.62 * r));
  return { row: r, font, titleH: 1.3 * r, titlePx: Math.min(0.85 * r, 1.15 * font) };
}
