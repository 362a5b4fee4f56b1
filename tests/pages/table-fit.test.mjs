// Tables that fit their box: the text size and rows from what a table measured, and which rows
// a payout or history table keeps when not all fit.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { historyShown } from '../../rxq7counter/web/lib/history-table.js';
import { payoutShown } from '../../rxq7counter/web/lib/payout-table.js';
import { fitTable, minTablePx, widthScale } from '../../rxq7counter/web/lib/table-fit.js';

// A payout-like table measured at 12 px: a header of 20, rows of 19 of which 4 do not grow.
const PAY = { fontPx: 12, minPx: 12, headH: 20, headFixed: 0, rowH: 19, rowFixed: 4 };
// A table measured at 20 px with a legible minimum of 12: rows of 26 (1 fixed), a header of 30.
const BIG = { fontPx: 20, minPx: 12, headH: 30, headFixed: 2, rowH: 26, rowFixed: 1 };

test('a table keeps its size when it fits, shrinks to fit, and leaves out whole rows below the minimum', () => {
  const cases = [
    // name, measured, box height, rows wanted → text size, rows shown
    ['fits as it is', PAY, 200, 8, 12, 8],
    ['exactly full', PAY, 20 + 6 * 19, 6, 12, 6],
    ['at the minimum already: four and a half rows hold four', PAY, 20 + 4.5 * 19, 5, 12, 4],
    ['sixteen classes in a small box', PAY, 144, 16, 12, 6],
    ['shrinks the text for all rows', BIG, 30 + 10 * 20, 10, 15.5, 10],
    ['shrinks to the minimum, then drops rows', BIG, 200, 12, 12, 11],
    ['no room at all', BIG, 10, 5, 12, 0],
    ['no rows', BIG, 100, 0, 20, 0],
  ];
  for (const [name, m, availH, rows, fontPx, shown] of cases) {
    const fit = fitTable({ ...m, availH, rows });
    assert.equal(fit.fontPx, fontPx, name + ': text size');
    assert.equal(fit.rows, shown, name + ': rows');
    // What it promises: the rows shown fit whole, at a size between the minimum and its own.
    const k = fit.fontPx / m.fontPx;
    const need = m.headFixed + (m.headH - m.headFixed) * k + shown * (m.rowFixed + (m.rowH - m.rowFixed) * k);
    assert.ok(shown === 0 || need <= availH + 0.01, `${name}: ${need} in ${availH}`);
    assert.ok(fit.fontPx >= Math.min(m.minPx, m.fontPx) && fit.fontPx <= m.fontPx, name);
  }
});

test('a text too wide for its column shrinks the whole table, never below the minimum', () => {
  assert.equal(widthScale([0, 50, 120], [40, 100, 100], 0), 100 / 120);
  assert.equal(widthScale([], [], 6), Infinity);
  const wide = fitTable({ ...BIG, availH: 1000, rows: 3, widthScale: 0.8 });
  assert.equal(wide.fontPx, 16);
  assert.equal(fitTable({ ...BIG, availH: 1000, rows: 3, widthScale: 0.1 }).fontPx, 12);
  assert.equal(fitTable({ ...BIG, availH: 1000, rows: 3, widthScale: Infinity }).fontPx, 20, 'never grows');
  assert.equal(minTablePx({}, 20), 12);
  assert.equal(minTablePx({ minFontSize: 9 }, 20), 9);
  assert.equal(minTablePx({ minFontSize: 16 }, 13), 13, 'never above the own size');
});

const pr = (row, count) => ({ row, label: String(row), count: String(count) });

test('a payout table that cannot show every class keeps the bonus rows and the most hit classes, then "他 N 種"', () => {
  const rows = [pr(0, 700), pr(1, 2), pr(2, 40), pr(3, 140), pr(8, 120), pr(10, 2), pr(15, 16), pr('BB', 5), pr('RB', 3)];
  const cases = [
    // rows that fit → rows shown, by row key
    [9, [0, 1, 2, 3, 8, 10, 15, 'BB', 'RB']],
    [20, [0, 1, 2, 3, 8, 10, 15, 'BB', 'RB']],
    [6, [0, 3, 8, 'BB', 'RB', 'other']],
    [4, [0, 'BB', 'RB', 'other']],
    [2, ['BB', 'other']],
    [1, ['other']],
    [0, []],
  ];
  for (const [n, want] of cases) {
    const got = payoutShown(rows, n);
    assert.deepEqual(got.map((r) => r.row), want, `${n} rows`);
    const other = got.find((r) => r.row === 'other');
    if (other) {
      const left = rows.length - (got.length - 1);
      assert.equal(other.label, `他 ${left} 種`);
      const shownHits = got.filter((r) => r !== other).reduce((s, r) => s + Number(r.count), 0);
      assert.equal(Number(other.count) + shownHits, 1028, 'the left-out hits are counted');
    }
  }
});

test('a history table that cannot show every row keeps the newest entries', () => {
  const entry = (no) => ({ cells: [String(no)], filler: false });
  const filler = { cells: [''], filler: true };
  const newestFirst = [entry(5), entry(4), entry(3), filler, filler];
  const oldestFirst = [entry(3), entry(4), entry(5), filler, filler];
  const cells = (rows) => rows.map((r) => r.cells[0]);
  assert.deepEqual(cells(historyShown(newestFirst, 2, true)), ['5', '4']);
  assert.deepEqual(cells(historyShown(oldestFirst, 2, false)), ['4', '5']);
  assert.deepEqual(cells(historyShown(oldestFirst, 4, false)), ['3', '4', '5', '']);
  assert.deepEqual(historyShown(newestFirst, 9, true), newestFirst);
});
