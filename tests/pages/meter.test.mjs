// The level meter's numbers: segments and their colours, lit segments by counting mode, the
// columns in each direction, chains and their brackets, sizes, and hostile values kept bounded.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  chainSpans, litSegments, MAX_COLUMNS, MAX_SEGMENTS, meterColumns, meterScale, meterSizes, segmentKey,
  typeText, valueKey,
} from '../../rxq7counter/web/lib/meter.js';

test('segments per column: ⌈maximum ÷ step⌉, zeros taking the defaults, hostile values bounded', () => {
  for (const [p, want] of [
    [{}, [50, 1500, 30, 10]],
    [{ step: 0, maxG: 0, cols: 0 }, [50, 1500, 30, 10]],
    [{ step: 7, maxG: 100 }, [7, 100, 15, 10]],
    [{ step: 200, maxG: 100 }, [200, 200, 1, 10]],
    [{ step: 'x', maxG: NaN, cols: 3 }, [50, 1500, 30, 3]],
    [{ step: 1e-9, maxG: 1e12, cols: 1e9 }, [1e12 / MAX_SEGMENTS, 1e12, MAX_SEGMENTS, MAX_COLUMNS]],
    [{ step: -5, maxG: -5, cols: -3 }, [1, 1, 1, 1]],
  ]) {
    const s = meterScale(p);
    assert.deepEqual([s.s, s.max, s.n, s.cols], want, JSON.stringify(p));
  }
  assert.deepEqual([meterScale({}).bar, meterScale({ bigBarWidth: 1 }).bar, meterScale({ bigBar: false }).bar], [5, 2, 0]);
});

test('segments are coloured by the thresholds they reach', () => {
  const sc = meterScale({});
  assert.deepEqual([0, 9, 10, 19, 20, 29].map((i) => segmentKey(i, sc)), ['c1', 'c1', 'c2', 'c2', 'c3', 'c3']);
  assert.deepEqual([0, 1, 500, 501, 1000, 1001].map((g) => valueKey(g, sc)), ['axis', 'c1', 'c1', 'c2', 'c2', 'c3']);
});

test('lit segments count completed steps (at least one) or started steps, up to the top', () => {
  const sc = meterScale({ step: 50 });
  for (const [g, floor, ceil] of [
    [0, 0, 0], [-5, 0, 0], [1, 1, 1], [49, 1, 1], [50, 1, 1], [51, 1, 2], [99, 1, 2], [100, 2, 2], [149, 2, 3],
    [1500, 30, 30], [99999, 30, 30],
  ]) assert.deepEqual([litSegments(g, 'floor', sc), litSegments(g, 'ceil', sc)], [floor, ceil], `${g} G`);
});

// Five bonuses; the second to fourth are one chain of three.
const FIVE = {
  stats: { gamesSince: 77 },
  settings: { ctName: 'AT' },
  history: [
    { type: 'BIG', g: 300, ren: 1 }, { type: 'BIG', g: 120, ren: 1 }, { type: 'REG', g: 30, ren: 2 },
    { type: 'CT', g: 40, ren: 0 }, { type: 'BIG', g: 20, ren: 3 }, { type: 'REG', g: 400, ren: 1 },
  ],
};
const shape = (cols) => cols.map((c) => (c.kind === 'now' ? 'now' : c.kind === 'empty' ? '-' : c.g));

test('columns: the newest entries and the current one, ordered by direction', () => {
  for (const [p, want] of [
    [{ cols: 3 }, ['now', 400, 20, 30]],
    [{ cols: 3, dir: 'ltr' }, [30, 20, 400, 'now']],
    [{ cols: 3, dir: 'rtl' }, [30, 20, 400, 'now']],
    [{ cols: 7 }, ['now', 400, 20, 30, 120, 300, '-', '-']],
    [{ cols: 7, dir: 'ltr' }, [300, 120, 30, 20, 400, 'now', '-', '-']],
    [{ cols: 7, dir: 'rtl' }, ['-', '-', 300, 120, 30, 20, 400, 'now']],
    [{ cols: 3, showCurrent: false }, [400, 20, 30]],
    [{ cols: 3, includeCT: true }, ['now', 400, 20, 40]],
  ]) assert.deepEqual(shape(meterColumns(FIVE, p)), want, JSON.stringify(p));
  assert.equal(meterColumns(FIVE, {}).find((c) => c.kind === 'now').g, 77);
});

test('a chain whose first bonus scrolled out is bracketed over its visible columns', () => {
  const cols = meterColumns(FIVE, { cols: 3 });
  assert.deepEqual(chainSpans(cols), [{ from: 2, to: 3, len: 3 }]);
  assert.deepEqual(chainSpans(meterColumns(FIVE, { cols: 3, dir: 'ltr' })), [{ from: 0, to: 1, len: 3 }]);
  assert.deepEqual(chainSpans(meterColumns(FIVE, { cols: 1 })), [], 'a chain of one is not bracketed');
  assert.deepEqual(meterColumns(FIVE, { cols: 7, includeCT: true }).map((c) => typeText(c, FIVE)), ['現在', 'R', 'B', 'A', 'R', 'B', 'B', '']);
});

test('sizes: the font follows the column width and the height share of the bands', () => {
  const sc = meterScale({});
  const z = meterSizes({}, 400, 200, 11, sc);
  assert.equal(z.F, 13);
  assert.equal(z.valueH, 1.3 * 13);
  assert.equal(z.meterH, 200 - 1.3 * 13 - 9 - 1.3 * 13 - 1.5 * 13);
  assert.equal(z.scaleW, 2.6 * 13);
  assert.equal(meterSizes({ valueSize: 40 }, 400, 200, 11, sc).F, Math.min(40, (191 * 0.6) / 4.1));
  assert.equal(meterSizes({}, 400, 30, 11, sc).F, 9, 'never below 9');
  const bare = meterSizes({ showValue: false, showType: false, showRen: false, showScale: false, bigBar: false }, 400, 200, 4, meterScale({ bigBar: false }));
  assert.deepEqual([bare.F, bare.meterH, bare.scaleW, bare.colW], [22, 200, 0, 100]);
});
