// The alert widget's events and toasts: which events a sequence of machine records fires, what
// never fires after a reload, a load or a machine switch, the toast texts and the bounded queue.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { AlertEvents } from '../../rxq7counter/web/lib/alert-events.js';
import { AlertQueue, MAX_WAITING, toastOf } from '../../rxq7counter/web/lib/alert-queue.js';

const base = { running: true, games: 0, gamesSince: 0, chain: 0, phase: 'normal', diff: 0, bonusGain: 0, machineName: '沖ドキ' };
const rec = (stats, { epoch = 1, history = [], settings = {} } = {}) => ({
  epoch, settings: { machineName: '沖ドキ', ctName: 'AT', ...settings }, stats: { ...base, ...stats }, history, points: [],
});
const big1 = { type: 'BIG', g: 120, gain: 312, ren: 2, counter: 250 };

// Runs the records through a fresh detector and lists each record's events as "kind field=value…".
function day(opts, steps) {
  const a = new AlertEvents();
  return steps.map((r) => a.data(r.m ?? 1, r, opts).map((e) => [e.kind, ...Object.entries(e.fields)
    .filter(([k]) => k !== 'machine').map(([k, v]) => k + '=' + v)].join(' ')));
}

describe('alert events', () => {
  const cases = [
    {
      name: 'a BIG starts and ends with the gain and chain of the entry it left',
      opts: {},
      steps: [rec({}), rec({ phase: 'big', chain: 2, bonusGain: 10 }), rec({ phase: 'big', chain: 2, bonusGain: 300 }),
        rec({ phase: 'normal', chain: 2 }, { history: [big1] })],
      want: [[], ['start type=BIG ren=2'], [], ['end type=BIG gain=+312 ren=2']],
    },
    {
      name: 'an AT uses the CT name; its end takes the gain last seen during it',
      opts: {},
      steps: [rec({}), rec({ inCT: true, bonusGain: 40 }), rec({ inCT: false })],
      want: [[], ['start type=AT ren=1'], ['end type=AT gain=+40 ren=1']],
    },
    {
      name: 'REG straight after BIG ends one and starts the other',
      opts: {},
      steps: [rec({ phase: 'big', chain: 1, bonusGain: 200 }), rec({ phase: 'big', chain: 1, bonusGain: 250 }),
        rec({ phase: 'reg', chain: 2 }, { history: [{ ...big1, ren: 1, gain: 251 }] })],
      want: [[], [], ['end type=BIG gain=+251 ren=1', 'start type=REG ren=2']],
    },
    {
      name: 'chain milestones every 5 from 5, not again at the same chain',
      opts: { chainEvery: 5, chainFrom: 5 },
      steps: [rec({ chain: 3 }), rec({ chain: 4 }), rec({ chain: 5 }), rec({ chain: 5 }), rec({ chain: 9 }), rec({ chain: 10 })],
      want: [[], [], ['chain ren=5 type='], [], [], ['chain ren=10 type=']],
    },
    {
      name: 'chain milestones from 3 every 2: 3, 5 (2 is below the start)',
      opts: { chainEvery: 2, chainFrom: 3 },
      steps: [rec({ chain: 1 }), rec({ chain: 2 }), rec({ chain: 3 }), rec({ chain: 4 }), rec({ chain: 5 })],
      want: [[], [], ['chain ren=3 type='], [], ['chain ren=5 type=']],
    },
    {
      name: 'the ceiling comes near once when the games left fall to nearG',
      opts: { tenjo: 1000, nearG: 100 },
      steps: [rec({ gamesSince: 880 }), rec({ gamesSince: 899 }), rec({ gamesSince: 900 }), rec({ gamesSince: 950 }),
        rec({ gamesSince: 0, phase: 'big' }), rec({ gamesSince: 0 }, { history: [{ ...big1, g: 960 }] })],
      want: [[], [], ['near left=100'], [], ['start type=BIG ren=1'], ['end type=BIG gain=+312 ren=2']],
    },
    {
      name: 'no ceiling set: never near',
      opts: { nearG: 100 },
      steps: [rec({ gamesSince: 10 }), rec({ gamesSince: 5000 })],
      want: [[], []],
    },
    {
      name: 'a new high is told at most once per highStep above the last one told',
      opts: { highStep: 500 },
      steps: [rec({ diff: 800 }), rec({ diff: 1200 }), rec({ diff: 1300 }), rec({ diff: 1000 }), rec({ diff: 1790 }), rec({ diff: 1900 })],
      want: [[], [], ['high high=+1300'], [], [], ['high high=+1900']],
    },
    {
      name: 'a difference below the day high is no new high',
      opts: { highStep: 100 },
      steps: [rec({ diff: -50 }), rec({ diff: 60 }), rec({ diff: 120 })],
      want: [[], [], ['high high=+120']],
    },
    {
      name: 'the countdown reaching zero, once',
      opts: {},
      steps: [rec({ gcdLeft: 2 }), rec({ gcdLeft: 1 }), rec({ gcdLeft: 0 }, { settings: { gcdName: '32G' } }), rec({ gcdLeft: 0 })],
      want: [[], [], ['cd name=32G'], []],
    },
    {
      name: 'a new epoch (load, reset, undo) only remembers, whatever changed',
      opts: { chainEvery: 5, chainFrom: 5, highStep: 100, tenjo: 1000, nearG: 100 },
      steps: [rec({ chain: 4, diff: 0, gamesSince: 10 }),
        rec({ phase: 'big', chain: 5, diff: 3000, gamesSince: 950, gcdLeft: 0 }, { epoch: 2 }),
        rec({ phase: 'normal', chain: 5, diff: 2000 }, { epoch: 3, history: [big1] }),
        rec({ phase: 'normal', chain: 5, diff: 2050 }, { epoch: 3, history: [big1] })],
      want: [[], [], [], []],
    },
    {
      name: 'another machine model only remembers',
      opts: {},
      steps: [rec({}), rec({ phase: 'big', machineName: 'ジャグラー' }, { settings: { machineName: 'ジャグラー' } }),
        rec({ phase: 'normal', machineName: 'ジャグラー' }, { settings: { machineName: 'ジャグラー' } })],
      want: [[], [], ['end type=BIG gain=0 ren=1']],
    },
    {
      name: 'each machine is remembered on its own: its first record only remembers',
      opts: {},
      steps: [rec({}), { ...rec({ phase: 'big' }), m: 2 }, rec({ phase: 'big' })],
      want: [[], [], ['start type=BIG ren=1']],
    },
    {
      name: 'a record without statistics fires nothing and is not remembered',
      opts: {},
      steps: [{ epoch: 1, stats: null }, rec({ phase: 'big', bonusGain: 7 }), rec({ phase: 'normal' })],
      want: [[], [], ['end type=BIG gain=+7 ren=1']],
    },
  ];
  for (const c of cases) {
    test(c.name, () => assert.deepEqual(day(c.opts, c.steps), c.want));
  }

  test('the machine name reaches every event', () => {
    const a = new AlertEvents();
    a.data(1, rec({}));
    assert.deepEqual(a.data(1, rec({ phase: 'big' })).map((e) => e.fields.machine), ['沖ドキ']);
  });
});

describe('alert toasts', () => {
  const props = {
    endOn: true, endText: '{type} 終了 {gain}枚（{ren}連） 総{games}G', endColor: '#fff', endBg: '#c00', endMs: 99999,
    endEnter: 'zoom', endSound: 'fan/fare.mp3', startOn: false, startText: '{type}',
  };
  const ev = { kind: 'end', fields: { type: 'BIG', gain: '+312', ren: '2', machine: '{games}' } };
  test('the template takes the event fields and the field catalogue; the duration is bounded', () => {
    const t = toastOf(ev, props, rec({ games: 1234 }), 0);
    assert.deepEqual(t, { kind: 'end', text: 'BIG 終了 +312枚（2連） 総1234G', color: '#fff', bg: '#c00', ms: 30000, enter: 'zoom', sound: 'fan/fare.mp3' });
  });
  test('a filled-in event field is never read as a placeholder', () => {
    assert.equal(toastOf(ev, { ...props, endText: '{machine}' }, rec({ games: 5 }), 0).text, '{games}');
  });
  test('a kind switched off, or an unknown kind, gives no toast', () => {
    assert.equal(toastOf({ kind: 'start', fields: {} }, props, rec({}), 0), null);
    assert.equal(toastOf({ kind: 'toString', fields: {} }, { toStringOn: true }, rec({}), 0), null);
  });
  test('the queue keeps the newest MAX_WAITING toasts in order', () => {
    const q = new AlertQueue();
    for (let i = 1; i <= MAX_WAITING + 3; i++) q.push({ text: String(i) });
    const out = [];
    for (let t = q.next(); t; t = q.next()) out.push(t.text);
    assert.deepEqual(out, ['4', '5', '6', '7', '8']);
    assert.equal(q.dropped, 3);
  });
});
