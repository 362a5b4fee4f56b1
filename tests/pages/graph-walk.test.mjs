// Values from the difference graph: extremes, worst drawdown and bonus starts, walked
// incrementally over the live store's points.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { graphWalk } from '../../rxq7counter/web/lib/graph-walk.js';
import { fmtField } from '../../rxq7counter/web/lib/fields.js';
import { applyData, newMachine } from '../../rxq7counter/web/lib/live.js';

const P = (d, k = 0) => ({ g: 0, d, k, p: 0 });
const rec = (points) => ({ stats: {}, points });

test('extremes start from 0; the drawdown is measured from the last bonus', () => {
  const cases = [
    // [what, points, min, max, maxDrop, starts]
    ['no points', [], 0, 0, 0, []],
    ['peaks do not move the reference, only bonuses do', [P(10), P(50), P(30)], 0, 50, 0, []],
    ['falling below the first point', [P(10), P(50), P(-5)], -5, 50, 15, []],
    ['all below zero', [P(-10), P(-50), P(-30)], -50, 0, 40, []],
    ['first point is the reference', [P(-100), P(-150), P(-120)], -150, 0, 50, []],
    ['a bonus moves the reference', [P(0), P(-300), P(-250, 1), P(100, 1), P(40), P(-20)], -300, 100, 300, [-250]],
    ['drop after a bonus counts from its last point', [P(0), P(-50), P(-40, 2), P(200, 2), P(120)], -50, 200, 80, [-40]],
    ['two bonuses in a row are two starts', [P(0), P(5, 1), P(50, 1), P(60, 2), P(90, 2), P(80)], 0, 90, 10, [5, 60]],
    ['a CT point between counts as no bonus', [P(0), P(5, 1), P(9, 3), P(10, 1), P(11)], 0, 11, 0, [5, 10]],
    ['rising only', [P(1), P(2), P(3)], 0, 3, 0, []],
  ];
  for (const [what, points, min, max, drop, starts] of cases) {
    const w = graphWalk(rec(points));
    assert.deepEqual([w.min, w.max, w.maxDrop, w.starts], [min, max, drop, starts], what);
  }
});

test('the graph fields', () => {
  const r = rec([P(0), P(-300), P(-250, 1), P(100, 1), P(40), P(-20)]);
  assert.equal(fmtField('minDiff', r), '-300');
  assert.equal(fmtField('maxDiff', r), '+100');
  assert.equal(fmtField('maxHamariCoins', r), '300');
  assert.equal(fmtField('maxDiff', rec([])), '0');
});

test('the incremental walk agrees with a fresh one through partial messages', () => {
  // A record fed like the live store: each partial message re-sends the last point (which may
  // have changed in place) and appends; a full message replaces the array.
  const m = newMachine();
  const msg = (extra) => ({ m: 1, epoch: 1, stats: {}, settings: {}, conn: { status: '' }, ...extra });
  applyData(m, msg({ full: true, points: [P(0)] }));
  let d = 0;
  let seed = 7;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  for (let i = 0; i < 400; i++) {
    const from = m.points.length - 1;
    const add = [];
    const last = { ...m.points[from], d: m.points[from].d + Math.round(rnd() * 10 - 5) };
    add.push(last);
    for (let j = Math.floor(rnd() * 4); j > 0; j--) {
      d += Math.round(rnd() * 30 - 16);
      add.push(P(d, rnd() < 0.05 ? 1 + Math.floor(rnd() * 3) : 0));
    }
    applyData(m, msg({ ptFrom: from, points: add }));
    const fresh = graphWalk(rec(m.points.slice()));
    assert.deepEqual(graphWalk(m), fresh, `after message ${i}`);
  }
  // A full message (new array) starts the walk again.
  applyData(m, msg({ full: true, points: [P(5), P(-7)] }));
  assert.deepEqual(graphWalk(m), { min: -7, max: 5, maxDrop: 12, starts: [] });
});
