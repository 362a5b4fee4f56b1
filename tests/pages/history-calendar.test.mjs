// The history page's logic: the month grid, the day and month totals, the cumulative line and
// the texts the page shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';

import {
  addMonths, calendarWeeks, cumulative, dayTotals, deleteQuestion, modelRows, monthOfDate, monthRange,
  monthUrls, oneIn, parseMonth, rowsOfDay, signClass, signed, totalsOf, valueRange,
} from '../../rxq7counter/web/lib/history-calendar.js';

const row = (id, date, diff, games, big, reg, started = id) =>
  ({ id, date, diff, games, big, reg, started, ended: 0, machine: 1, model: 'ジャグラー', money: diff * 20 });

test('a month grid starts on Sunday, holds every day once and pads both ends', () => {
  const cases = [
    { month: '2026-02', weeks: 4, firstCol: 0, days: 28 },  // 1 Feb 2026 is a Sunday
    { month: '2024-02', weeks: 5, firstCol: 4, days: 29 },  // a leap February, starting Thursday
    { month: '2026-08', weeks: 6, firstCol: 6, days: 31 },  // a Saturday start needs six weeks
  ];
  for (const c of cases) {
    const weeks = calendarWeeks(parseMonth(c.month));
    assert.equal(weeks.length, c.weeks, c.month);
    const cells = weeks.flat();
    assert.equal(cells.findIndex(Boolean), c.firstCol, c.month);
    assert.deepEqual(cells.filter(Boolean).map((x) => x.day), Array.from({ length: c.days }, (_, i) => i + 1));
    assert.ok(weeks.every((w) => w.length === 7));
  }
});

test('months parse, move across years and give their query range', () => {
  assert.equal(parseMonth('2026-13'), null);
  assert.equal(parseMonth('26-01'), null);
  assert.deepEqual(addMonths({ y: 2026, m: 1 }, -1), { y: 2025, m: 12 });
  assert.deepEqual(addMonths({ y: 2026, m: 12 }, 1), { y: 2027, m: 1 });
  assert.deepEqual(monthRange({ y: 2024, m: 2 }), { from: '2024-02-01', to: '2024-02-29' });
});

test('days and the month add up their sessions; a day lists its own by start', () => {
  const rows = [row(3, '2026-10-02', 500, 1000, 4, 2, 30), row(1, '2026-10-02', -200, 300, 1, 0, 10),
    row(2, '2026-10-05', -1000, 2000, 3, 5)];
  const days = dayTotals(rows);
  assert.deepEqual([days.get('2026-10-02').diff, days.get('2026-10-02').games, days.get('2026-10-02').sessions], [300, 1300, 2]);
  assert.equal(days.has('2026-10-03'), false);
  const t = totalsOf(rows);
  assert.deepEqual([t.diff, t.games, t.big, t.reg, t.sessions, t.money], [-700, 3300, 8, 7, 3, -14000]);
  assert.deepEqual(rowsOfDay(rows, '2026-10-02').map((r) => r.id), [1, 3]);
});

test('the cumulative line has a point for every day, carried over days without play', () => {
  const rows = [row(1, '2026-10-02', 500, 1, 0, 0), row(2, '2026-10-04', -800, 1, 0, 0)];
  const line = cumulative(rows, '2026-10-01', '2026-10-05');
  assert.deepEqual(line.map((p) => p.value), [0, 500, 500, -300, -300]);
  assert.equal(line[4].date, '2026-10-05');
  assert.equal(cumulative([], '2026-01-01', '2026-12-31').length, 365);
  assert.deepEqual(valueRange(line), { min: -300, max: 500 });
  assert.deepEqual(valueRange([{ value: 0 }]), { min: 0, max: 1 });
});

test('differences are signed and coloured, probabilities written as 1/x', () => {
  const cases = [[1234, '+1,234', 'plus'], [-56, '-56', 'minus'], [0, '0', 'even'], [-1234567, '-1,234,567', 'minus']];
  for (const [n, text, cls] of cases) {
    assert.equal(signed(n), text);
    assert.equal(signClass(n), cls);
  }
  assert.equal(oneIn(123.456), '1/123.5');
  assert.equal(oneIn(0), '—');
});

test('the delete question names the session, and the lifetime rows their model', () => {
  const q = deleteQuestion({ ...row(1, '2026-10-02', -200, 300, 1, 0), started: new Date(2026, 9, 2, 18, 5).getTime() });
  assert.match(q, /元には戻せません/);
  assert.match(q, /ジャグラー　2026-10-02 18:05〜（集計中）　300G　BIG 1　REG 0　差枚 -200/);
  const rows = modelRows([{ maker: '北電子', model: 'ジャグラー', sessions: 2, games: 1000, big: 6, reg: 0, diff: 600,
    bigProb: 1000 / 6, regProb: 0, combProb: 1000 / 6, cProb: [0, 10, 0] }, { maker: '', model: '' }]);
  assert.equal(rows[0].name, '北電子 ジャグラー');
  assert.deepEqual(rows[0].cells, ['2', '1,000', '6', '0', '1/166.7', '—', '1/166.7', '+600']);
  assert.deepEqual(rows[0].classes, ['1/10.0', '—']);
  assert.equal(rows[1].name, '（機種未設定）');
});

// The page asks for its first month before its modules arrive, by an inline script of its own;
// what it asks for must be what the module then requests, or the answers come twice.
test('the page asks early for exactly the addresses of the month it then shows', () => {
  const html = readFileSync(new URL('../../rxq7counter/web/history.html', import.meta.url), 'utf8');
  const script = /<script>([\s\S]*?)<\/script>/.exec(html)[1];
  const today = new Date(2026, 9, 15, 12);  // what the page takes without a month
  class FixedDate extends Date {
    constructor(...args) {
      if (args.length) super(...args);
      else super(today.getTime());
    }
  }
  const cases = [
    { search: '?month=2021-06', month: '2021-06' },
    { search: '?month=2024-02', month: '2024-02' },  // a leap February
    { search: '?month=2026-12&x=1', month: '2026-12' },
    { search: '', month: null },
    { search: '?month=2026-13', month: null },
    { search: '?month=1999-12', month: null },
  ];
  for (const c of cases) {
    const asked = [];
    const document = {
      createElement: () => ({}),
      head: { appendChild: (link) => asked.push(link) },
    };
    runInNewContext(script, { document, location: { search: c.search }, URLSearchParams, Date: FixedDate });
    const urls = monthUrls(parseMonth(c.month) || monthOfDate(today));
    assert.deepEqual(asked.map((l) => l.href), [urls.rows, urls.yearDays, '/api/history/models'], c.search);
    for (const l of asked) assert.deepEqual([l.rel, l.as, l.crossOrigin], ['preload', 'fetch', 'anonymous']);
  }
});
