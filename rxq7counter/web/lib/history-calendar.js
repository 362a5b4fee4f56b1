// The history page's logic without DOM: months and their calendar grid, the day and month totals
// of the archive's session rows, the cumulative difference over a month and a year, the texts the
// page shows (signed differences, 1/x, a session's summary) and the lifetime table's rows.
import { fmtInt } from './format.js';

/** The weekday heads, Sunday first as Japanese calendars are. */
export const WEEKDAYS = ['日', '月', '火', '水', '木', '金', '土'];

/** A month as { y, m } (m 1...12) from its text YYYY-MM, else null. */
export function parseMonth(text) {
  const t = String(text || '');
  if (!/^\d{4}-\d{2}$/.test(t)) return null;
  const y = Number(t.slice(0, 4));
  const m = Number(t.slice(5, 7));
  return y >= 2000 && y <= 2999 && m >= 1 && m <= 12 ? { y, m } : null;
}

/** "YYYY-MM" of a month. */
export function monthKey(month) {
  const { y, m } = month || {};
  return y + '-' + String(m).padStart(2, '0');
}

/** The month `delta` months from `month`. */
export function addMonths(month, delta) {
  const { y = 2000, m = 1 } = month || {};
  const k = y * 12 + (m - 1) + (Math.trunc(Number(delta)) || 0);
  return { y: Math.floor(k / 12), m: (k % 12 + 12) % 12 + 1 };
}

/** The month a local Date falls in. */
export function monthOfDate(d) {
  if (!(d instanceof Date) || Number.isNaN(d.getTime())) d = new Date();
  return { y: d.getFullYear(), m: d.getMonth() + 1 };
}

export function daysInMonth(month) {
  const { y = 2000, m = 1 } = month || {};
  return new Date(y, m, 0).getDate() || 0;
}

/** "YYYY-MM-DD" of day `d` of the month. */
export function dateKey(month, d) {
  return monthKey(month) + '-' + String(d).padStart(2, '0');
}

/** The query range of a month: { from, to }. */
export function monthRange(month) {
  return { from: dateKey(month, 1), to: dateKey(month, daysInMonth(month)) };
}

/** The query range of the month's year. */
export function yearRange(month) {
  const { y } = month || {};
  return { from: y + '-01-01', to: y + '-12-31' };
}

/**
 * The calendar grid: weeks of seven cells, Sunday first; a cell is null outside the month, else
 * { day, date, weekday }.
 */
export function calendarWeeks(month) {
  month = month || { y: 2000, m: 1 };
  const first = new Date(month.y, month.m - 1, 1).getDay() || 0;
  const n = daysInMonth(month);
  const cells = [];
  for (let i = 0; i < first; i++) cells.push(null);
  for (let d = 1; d <= n; d++) cells.push({ day: d, date: dateKey(month, d), weekday: (first + d - 1) % 7 });
  while (cells.length % 7) cells.push(null);
  const weeks = [];
  for (let i = 0; i < cells.length; i += 7) weeks.push(cells.slice(i, i + 7));
  return weeks;
}

function emptyTotals() {
  return { sessions: 0, games: 0, big: 0, reg: 0, diff: 0, money: 0, medalsIn: 0, medalsOut: 0 };
}

function addRow(t, r) {
  t.sessions += 1;
  for (const k of ['games', 'big', 'reg', 'diff', 'money', 'medalsIn', 'medalsOut']) {
    const v = Number(r && r[k]);
    if (Number.isFinite(v)) t[k] += v;
  }
}

/** The totals of rows (sessions, games, BIG, REG, difference, money, medals in and out). */
export function totalsOf(rows) {
  const t = emptyTotals();
  for (const r of Array.isArray(rows) ? rows : []) addRow(t, r);
  return t;
}

/** Totals per date: a Map of each date (YYYY-MM-DD) to the totals of that day's rows. */
export function dayTotals(rows) {
  const days = new Map();
  for (const r of Array.isArray(rows) ? rows : []) {
    const key = String(r && r.date || '');
    if (!days.has(key)) days.set(key, emptyTotals());
    addRow(days.get(key), r);
  }
  return days;
}

/** A day's rows, by start. */
export function rowsOfDay(rows, date) {
  return (Array.isArray(rows) ? rows : []).filter((r) => r && r.date === date)
    .sort((a, b) => (a.started - b.started) || (a.id - b.id));
}

/**
 * The cumulative difference day by day over the dates first...last (a year at most): points
 * { date, value } for every day, the running sum of the days' differences.
 */
export function cumulative(rows, first, last) {
  const from = first;
  const to = last;
  const days = dayTotals(rows);
  const out = [];
  if (!/^\d{4}-\d{2}-\d{2}$/.test(String(from)) || !/^\d{4}-\d{2}-\d{2}$/.test(String(to))) return out;
  const start = new Date(Number(from.slice(0, 4)), Number(from.slice(5, 7)) - 1, Number(from.slice(8, 10)));
  const end = to;
  let sum = 0;
  for (let d = new Date(start); ; d.setDate(d.getDate() + 1)) {
    const key = dateKey(monthOfDate(d), d.getDate());
    if (key > end) break;
    const t = days.get(key);
    if (t) sum += t.diff;
    out.push({ date: key, value: sum });
  }
  return out;
}

/** The range of a line's values with zero inside: { min, max }, never empty. */
export function valueRange(points) {
  let min = 0;
  let max = 0;
  for (const p of Array.isArray(points) ? points : []) {
    const v = Number(p && p.value);
    if (v < min) min = v;
    if (v > max) max = v;
  }
  if (min === max) max = min + 1;
  return { min, max };
}

/** A signed count: "+1,234", "-56", "0". */
export function signed(n) {
  return fmtInt(Number(n) || 0, { thousands: true, sign: true });
}

/** The colour class of a difference: "plus", "minus" or "even". */
export function signClass(n) {
  const v = Number(n) || 0;
  return v > 0 ? 'plus' : v < 0 ? 'minus' : 'even';
}

/** A count with digit groups. */
export function count(n) {
  return fmtInt(Number(n) || 0, { thousands: true });
}

/** "1/123.4" for a probability's denominator, "—" when there is none. */
export function oneIn(x) {
  const v = Number(x);
  return Number.isFinite(v) && v > 0 ? '1/' + v.toFixed(1) : '—';
}

/** The local time "hh:mm" of epoch ms, "" for 0. */
export function clockOf(ms) {
  if (!ms) return '';
  const d = new Date(ms);
  return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
}

/** What a session's row is called: the model, else the data name, else 台N. */
export function sessionTitle(r) {
  return (r && (r.model || r.name)) || ('台' + (r && r.machine || '?'));
}

/** The parts of a session's line: its title, when, games, BIG, REG and difference. */
export function sessionParts(r) {
  r = r || {};
  const when = r.date + ' ' + clockOf(r.started) + (r.ended ? '〜' + clockOf(r.ended) : '〜（集計中）');
  return [sessionTitle(r), when, count(r.games) + 'G', 'BIG ' + count(r.big), 'REG ' + count(r.reg),
    '差枚 ' + signed(r.diff)];
}

/** One line about a session, as the delete question and the list show it. */
export function sessionSummary(r) {
  return sessionParts(r).join('　');
}

/** The question before a delete. */
export function deleteQuestion(r) {
  return 'この記録を削除します。元には戻せません。\n' + sessionSummary(r);
}

/** The lifetime table: rows of cells for each model of /api/history/models. */
export function modelRows(models) {
  return (Array.isArray(models) ? models : []).map((t) => t || {}).map((t) => ({
    name: [t.maker, t.model].filter(Boolean).join(' ') || '（機種未設定）',
    cells: [count(t.sessions), count(t.games), count(t.big), count(t.reg), oneIn(t.bigProb),
      oneIn(t.regProb), oneIn(t.combProb), signed(t.diff)],
    diffClass: signClass(t.diff),
    classes: (t.cProb || []).slice(1).map(oneIn),
  }));
}

/** The lifetime table's column heads (before the payout classes). */
export const MODEL_HEADS = ['機種', '回数', 'ゲーム数', 'BIG', 'REG', 'BIG確率', 'REG確率', '合算', '差枚'];

/** The payout classes' column heads: 1枚 … 15枚, 16枚以上. */
export const CLASS_HEADS = Array.from({ length: 16 }, (_, i) => (i === 15 ? '16枚以上' : (i + 1) + '枚'));

/**
 * The addresses of a month's answers: its rows and the sums per day of its year (the yearly
 * line). history.html asks for the first month's the same way before its modules arrive.
 */
export function monthUrls(month) {
  const r = monthRange(month);
  const y = yearRange(month);
  return {
    rows: '/api/history?from=' + r.from + '&to=' + r.to,
    yearDays: '/api/history/days?from=' + y.from + '&to=' + y.to,
  };
}

/** The address of the CSV of a range. */
export function exportUrl(range) {
  const { from = '', to = '' } = range || {};
  return '/api/history/export?from=' + encodeURIComponent(from) + '&to=' + encodeURIComponent(to);
}
