// The console's sound triggers on live data and on its timers: what plays for a sequence of data
// messages and clock readings under a machine's settings, and what never replays after a reload.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { prefStore } from '../../rxq7counter/web/lib/sound-prefs.js';
import { crossed, END_AFTER_WINDOW_MS, endAfterKey, SoundTriggers } from '../../rxq7counter/web/lib/sound-triggers.js';

const pays = (over = {}) => Array.from({ length: 17 }, (_, c) => over[c] || 0);
const msg = (stats, settings = {}, epoch = 1) => ({ epoch, settings, stats: { running: true, games: 0, chain: 0, phase: 'normal', payouts: pays(), ...stats } });
const whats = (list) => list.map((a) => (a.what === 'payout' ? 'payout:' + a.key : a.what));

// Runs the messages through fresh triggers and lists what each one plays.
function day(settings, steps) {
  const t = new SoundTriggers();
  return steps.map((s) => whats(t.data(1, msg(s.stats, settings, s.epoch ?? 1))));
}

describe('data triggers', () => {
  const cases = [
    {
      name: 'the first message only remembers; the highest class that grew plays, without a beep',
      settings: {},
      steps: [{ stats: { payouts: pays({ 3: 5 }) } }, { stats: { payouts: pays({ 3: 6, 8: 1 }) } }, { stats: { payouts: pays({ 3: 6, 8: 1 }) } }],
      want: [[], ['payout:8'], []],
    },
    {
      name: 'a new epoch only remembers, even when counts grew',
      settings: { openFirst: true },
      steps: [{ stats: { games: 10 } }, { stats: { games: 0 }, epoch: 2 }, { stats: { games: 3, payouts: pays({ 1: 1 }) }, epoch: 3 }, { stats: { games: 4 }, epoch: 3 }],
      want: [[], [], [], ['opening']],
    },
    {
      name: 'openFirst plays at the first game after remembering, once',
      settings: { openFirst: true },
      steps: [{ stats: { games: 500 } }, { stats: { games: 500 } }, { stats: { games: 501 } }, { stats: { games: 502 } }],
      want: [[], [], ['opening'], []],
    },
    {
      name: 'openEvery plays once when one message crosses a multiple (199 → 201)',
      settings: { openEvery: true, openEveryG: 100 },
      steps: [{ stats: { games: 199 } }, { stats: { games: 201 } }, { stats: { games: 299 } }, { stats: { games: 300 } }],
      want: [[], ['opening'], [], ['opening']],
    },
    {
      name: 'openEvery with openEveryG 0 stays silent',
      settings: { openEvery: true, openEveryG: 0 },
      steps: [{ stats: { games: 99 } }, { stats: { games: 100 } }],
      want: [[], []],
    },
    {
      name: 'endOnStop plays when running turns false, not at first sight of a stopped machine',
      settings: { endOnStop: true },
      steps: [{ stats: { running: false } }, { stats: { running: true } }, { stats: { running: false } }, { stats: { running: false } }],
      want: [[], [], ['ending'], []],
    },
    {
      name: 'without endOnStop a stop is silent',
      settings: {},
      steps: [{ stats: { running: true } }, { stats: { running: false } }],
      want: [[], []],
    },
    {
      name: 'seG plays every seGN games',
      settings: { seG: true, seGN: 50 },
      steps: [{ stats: { games: 40 } }, { stats: { games: 49 } }, { stats: { games: 50 } }, { stats: { games: 51 } }, { stats: { games: 120 } }],
      want: [[], [], ['se'], [], ['se']],
    },
    {
      name: 'seRen plays at chains 5 and 10 during a bonus, not at 6 nor outside a bonus',
      settings: { seRen: true, seRenN: 5 },
      steps: [
        { stats: { chain: 4, phase: 'normal' } }, { stats: { chain: 5, phase: 'big' } }, { stats: { chain: 5, phase: 'normal' } },
        { stats: { chain: 6, phase: 'reg' } }, { stats: { chain: 10, phase: 'big' } }, { stats: { chain: 15, phase: 'normal' } },
      ],
      want: [[], ['se'], [], [], ['se'], []],
    },
    {
      name: 'one message can play a payout, the opening and an effect sound together',
      settings: { openEvery: true, openEveryG: 100, seG: true, seGN: 100 },
      steps: [{ stats: { games: 99 } }, { stats: { games: 100, payouts: pays({ 15: 1 }) } }],
      want: [[], ['payout:15', 'opening', 'se']],
    },
  ];
  for (const c of cases) test(c.name, () => assert.deepEqual(day(c.settings, c.steps), c.want));

  test('machines are remembered apart', () => {
    const t = new SoundTriggers();
    const s = { openFirst: true };
    assert.deepEqual(t.data(1, msg({ games: 5 }, s)), []);
    assert.deepEqual(t.data(2, msg({ games: 7 }, s)), []);
    assert.deepEqual(whats(t.data(2, msg({ games: 8 }, s))), ['opening']);
    assert.deepEqual(whats(t.data(1, msg({ games: 6 }, s))), ['opening']);
  });

  test('a page loaded again in the middle of a day replays nothing, and its first game plays the opening', () => {
    const settings = { openFirst: true, openEvery: true, openEveryG: 100, seG: true, seGN: 100 };
    const reached = msg({ games: 300, payouts: pays({ 1: 40, 15: 3 }) }, settings, 4);
    const before = new SoundTriggers();
    before.data(1, msg({ games: 299 }, settings, 4));
    assert.notDeepEqual(before.data(1, reached), [], 'the first page heard the 300th game');
    const reloaded = new SoundTriggers();
    assert.deepEqual(reloaded.data(1, reached), []);
    assert.deepEqual(whats(reloaded.data(1, msg({ games: 301, payouts: pays({ 1: 40, 15: 3 }) }, settings, 4))), ['opening']);
  });
});

test('crossing a multiple', () => {
  const cases = [[99, 100, 100, true], [100, 101, 100, false], [199, 201, 100, true], [0, 250, 100, true], [5, 4, 1, false], [7, 7, 1, false]];
  for (const [from, to, n, want] of cases) assert.equal(crossed(from, to, n), want, `${from} → ${to} by ${n}`);
});

describe('timers', () => {
  const MIN = 60000;
  const T0 = Date.UTC(2026, 0, 1, 1, 0, 0);
  const rec = (settings, stats = {}) => ({ epoch: 1, settings, stats: { running: true, runStartedAt: T0, ...stats } });
  const memory = () => {
    const map = new Map();
    return { map, get: (k) => (map.has(k) ? map.get(k) : null), set: (k, v) => map.set(k, String(v)) };
  };

  test('the timed ending plays once per counting run, at its minute', () => {
    const prefs = memory();
    const t = new SoundTriggers({ prefs });
    const s = { endAfter: true, endAfterMin: 90 };
    const at = (min) => whats(t.tick(1, rec(s), T0 + min * MIN));
    assert.deepEqual([at(89.9), at(90), at(90.1), at(200)], [[], ['ending'], [], []]);
    assert.equal(prefs.map.get(endAfterKey(1)), String(T0));
    // A new run (counting started again) plays again.
    const later = T0 + 300 * MIN;
    assert.deepEqual(whats(t.tick(1, rec(s, { runStartedAt: later }), later + 90 * MIN)), ['ending']);
  });

  test('the timed ending stays silent for a page opened long after its moment, and after a reload', () => {
    const s = { endAfter: true, endAfterMin: 60 };
    const prefs = memory();
    assert.deepEqual(new SoundTriggers({ prefs }).tick(1, rec(s), T0 + 180 * MIN), [], 'two hours late');
    assert.equal(prefs.map.get(endAfterKey(1)), String(T0), 'the late page marks the run as played');
    const justNow = memory();
    assert.deepEqual(whats(new SoundTriggers({ prefs: justNow }).tick(1, rec(s), T0 + 60 * MIN + END_AFTER_WINDOW_MS - 1)), ['ending']);
    assert.deepEqual(new SoundTriggers({ prefs: justNow }).tick(1, rec(s), T0 + 60 * MIN + 5000), [], 'reloaded within the minute');
  });

  test('the timed ending plays once in a page whose storage was cleared or refuses', () => {
    const s = { endAfter: true, endAfterMin: 1 };
    const prefs = memory();
    const t = new SoundTriggers({ prefs });
    assert.deepEqual(whats(t.tick(1, rec(s), T0 + MIN)), ['ending']);
    prefs.map.clear();
    assert.deepEqual(t.tick(1, rec(s), T0 + MIN + 2000), []);
    const refusing = prefStore(() => { throw new Error('SecurityError'); });
    const r = new SoundTriggers({ prefs: refusing });
    assert.deepEqual(whats(r.tick(1, rec(s), T0 + MIN)), ['ending']);
    assert.deepEqual(r.tick(1, rec(s), T0 + MIN + 2000), []);
  });

  test('the timed ending needs endAfter, running counting and a start time; endAfterMin 0 means 60', () => {
    const prefs = memory();
    const cases = [
      [{ endAfter: false }, {}, 60, []],
      [{ endAfter: true }, { running: false }, 60, []],
      [{ endAfter: true }, { runStartedAt: 0 }, 60, []],
      [{ endAfter: true, endAfterMin: 0 }, {}, 59.9, []],
      [{ endAfter: true, endAfterMin: 0 }, {}, 60, ['ending']],
      [{ endAfter: true, endAfterMin: -5 }, {}, 1, ['ending']],
    ];
    for (const [s, stats, min, want] of cases) {
      prefs.map.clear();
      assert.deepEqual(whats(new SoundTriggers({ prefs }).tick(1, rec(s, stats), T0 + min * MIN)), want, JSON.stringify([s, stats, min]));
    }
  });

  test('the timed effect sound plays at each new period, never for the period found at first sight', () => {
    const t = new SoundTriggers();
    const s = { seMin: true, seMinN: 10 };
    const at = (min, stats) => whats(t.tick(1, rec(s, stats), T0 + min * MIN));
    assert.deepEqual([at(25), at(29), at(30), at(31), at(40), at(65)], [[], [], ['se'], [], ['se'], ['se']]);
    // A new run is remembered first.
    const run = T0 + 100 * MIN;
    assert.deepEqual([at(125, { runStartedAt: run }), at(130, { runStartedAt: run })], [[], ['se']]);
    // Default period 30 minutes.
    const d = new SoundTriggers();
    const at30 = (min) => whats(d.tick(1, rec({ seMin: true, seMinN: 0 }), T0 + min * MIN));
    assert.deepEqual([at30(1), at30(29), at30(30)], [[], [], ['se']]);
  });
});
