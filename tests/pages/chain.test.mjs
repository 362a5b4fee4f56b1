// Chain difference: coins won in the current chain, and the best chain of the day.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { bestChain, renDiff } from '../../rxq7counter/web/lib/chain.js';
import { fmtField } from '../../rxq7counter/web/lib/fields.js';

const P = (d, k = 0) => ({ g: 0, d, k, p: 0 });
const B = (type, ren, counter, gain) => ({ type, ren, counter, gain, g: 50 });

// A day with three bonuses: BIG (1), REG (2, same chain), a break, BIG (1).
// Graph: start -100 → BIG from -120 to +180 → REG from +170 to +270 → down to +100 → BIG from +90 to +390.
const dayPoints = [P(-100), P(-120), P(-120, 1), P(180, 1), P(170), P(170, 2), P(270, 2), P(100), P(90, 1), P(390, 1)];
const dayHistory = [B('BIG', 1, 180, 300), B('REG', 2, 270, 100), B('CT', 0, 260, 20), B('BIG', 1, 390, 300)];
const machine = (stats, history, points, settings = {}) => ({ stats: { gamesSince: 0, phase: 'normal', ...stats }, history, points, settings });

test('chain difference from the start of the chain to now', () => {
  const cases = [
    ['no bonus', machine({ diff: 40 }, [], []), 0],
    ['first bonus running: base at its start point', machine({ phase: 'big', chain: 1, diff: 100 }, [], [P(-20), P(-30, 1), P(100, 1)]), 130],
    ['running with no start in the graph: diff minus its gain', machine({ phase: 'big', chain: 1, diff: 100, bonusGain: 60 }, [], []), 60],
    ['second bonus of a chain running', machine({ phase: 'reg', chain: 2, diff: 230 }, dayHistory.slice(0, 1), dayPoints.slice(0, 6)), 350],
    ['chain still open (within renG games)', machine({ diff: 250, gamesSince: 30 }, dayHistory.slice(0, 2), dayPoints.slice(0, 7)), 370],
    ['chain ended: its last counter', machine({ diff: 100, gamesSince: 101 }, dayHistory.slice(0, 2), dayPoints.slice(0, 8)), 390],
    ['renG from the settings', machine({ diff: 100, gamesSince: 101 }, dayHistory.slice(0, 2), dayPoints.slice(0, 8), { renG: 200 }), 220],
    ['CT entries are not bonuses', machine({ diff: 380, gamesSince: 5 }, dayHistory, dayPoints), 290],
    ['no start points: counter minus gain', machine({ diff: 250, gamesSince: 30 }, dayHistory.slice(0, 2), []), 250 - (180 - 300)],
  ];
  for (const [what, m, want] of cases) assert.equal(renDiff(m), want, what);
  assert.equal(fmtField('renDiff', cases[4][1]), '+370');
});

test('best chain of the day: greatest difference, earlier on a tie', () => {
  const cases = [
    ['none', machine({}, [], []), { diff: 0, ren: 0 }],
    ['the two-bonus chain beats the single one', machine({}, dayHistory, dayPoints), { diff: 390, ren: 2 }],
    ['equal chains: the earlier stays', machine({}, [B('BIG', 1, 300, 300), B('BIG', 1, 600, 300)], [P(0), P(0, 1), P(300, 1), P(300), P(300, 1), P(600, 1)]), { diff: 300, ren: 1 }],
    ['a losing day still has a best chain', machine({}, [B('REG', 1, -500, 100)], [P(-600), P(-600, 2), P(-500, 2)]), { diff: 100, ren: 1 }],
    ['without start points: counter minus gain', machine({}, [B('BIG', 1, 180, 300), B('REG', 2, 270, 100)], []), { diff: 390, ren: 2 }],
  ];
  for (const [what, m, want] of cases) assert.deepEqual(bestChain(m), want, what);
  const m = cases[1][1];
  assert.equal(fmtField('renDiffDayMax', m), '+390');
  assert.equal(fmtField('renDayMaxRen', m), '2');
});

test('best chain follows new bonuses on the same record', () => {
  const m = machine({}, dayHistory.slice(0, 1), dayPoints.slice(0, 4));
  assert.deepEqual(bestChain(m), { diff: 300, ren: 1 });
  m.history = dayHistory.slice(0, 2);
  m.points = dayPoints.slice(0, 7);
  assert.deepEqual(bestChain(m), { diff: 390, ren: 2 });
  m.history.push(B('BIG', 3, 900, 500));
  m.points.push(P(400, 1), P(900, 1));
  assert.deepEqual(bestChain(m), { diff: 1020, ren: 3 });
});
