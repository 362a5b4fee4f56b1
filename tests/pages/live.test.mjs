// The live store's merge of event-stream messages.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  LiveStore, applyData, layoutVerOf, layoutWatcher, machineOf, newMachine,
} from '../../rxq7counter/web/lib/live.js';

const pt = (g, d, k = 0, p = 0) => ({ g, d, k, p });
const bonus = (no, type = 'BB') => ({ no, type, g: no * 100 });
const full = (m, epoch, extra = {}) => ({
  m, epoch, full: true, settings: { name: 's' + epoch }, stats: { games: 0 }, conn: { status: '受信中' },
  history: [], points: [], carryCycle: true, carryTenjo: false, histFrom: 0, ptFrom: 0, ...extra,
});
const partial = (m, epoch, extra = {}) => ({
  m, epoch, full: false, settings: { name: 'p' }, stats: { games: 1 }, conn: { status: '受信中' },
  history: [], points: [], carryCycle: false, carryTenjo: false, histFrom: 0, ptFrom: 0, ...extra,
});

test('a full message replaces carry, history and points', () => {
  const rec = newMachine();
  rec.history = [bonus(9)];
  rec.points = [pt(1, 1), pt(2, 2)];
  applyData(rec, full(1, 3, { carry: [{ t: 'BB', g: 5 }], history: [bonus(1)], points: [pt(0, 0)], carryTenjo: true }));
  assert.deepEqual(rec.history, [bonus(1)]);
  assert.deepEqual(rec.points, [pt(0, 0)]);
  assert.deepEqual(rec.carry, [{ t: 'BB', g: 5 }]);
  assert.equal(rec.carryCycle, true);
  assert.equal(rec.carryTenjo, true);
  assert.equal(rec.epoch, 3);
  assert.equal(rec.ver, 1);

  // Missing lists are empty; carryCycle is true unless the message says false.
  const bare = { m: 1, epoch: 3, full: true, stats: {}, settings: {}, conn: { status: '' } };
  applyData(rec, bare);
  assert.deepEqual([rec.carry, rec.history, rec.points], [[], [], []]);
  assert.equal(rec.carryCycle, true);
  assert.equal(rec.carryTenjo, false);
  applyData(rec, { ...bare, carryCycle: false });
  assert.equal(rec.carryCycle, false);
});

test('a partial message patches history and points from their start indexes', () => {
  const rec = newMachine();
  applyData(rec, full(2, 1, { history: [bonus(1), bonus(2)], points: Array.from({ length: 11 }, (_, i) => pt(i, i)) }));
  // The server had sent 11 points: it re-sends the last one (ptFrom 10) and adds one.
  applyData(rec, partial(2, 1, { histFrom: 2, history: [bonus(3)], ptFrom: 10, points: [pt(10, 99), pt(11, 100)] }));
  assert.equal(rec.points.length, 12);
  assert.deepEqual(rec.points.slice(9), [pt(9, 9), pt(10, 99), pt(11, 100)]);
  assert.deepEqual(rec.history, [bonus(1), bonus(2), bonus(3)]);
  assert.deepEqual(rec.settings, { name: 'p' });
  assert.deepEqual(rec.stats, { games: 1 });

  // Nothing sent: the lists stay; the partial message's carry flags are not state.
  rec.carry = [{ t: 'RB', g: 1 }];
  applyData(rec, partial(2, 1, { histFrom: 3, ptFrom: 11, stats: { games: 2 }, conn: { status: 'x' } }));
  assert.equal(rec.points.length, 12);
  assert.equal(rec.history.length, 3);
  assert.deepEqual(rec.carry, [{ t: 'RB', g: 1 }]);
  assert.equal(rec.carryCycle, true);
  assert.deepEqual(rec.stats, { games: 2 });
  assert.deepEqual(rec.conn, { status: 'x' });
  assert.equal(rec.ver, 3);
});

test('another epoch replaces the lists even without full', () => {
  const rec = newMachine();
  applyData(rec, full(1, 4, { history: [bonus(1), bonus(2)], points: [pt(0, 0), pt(1, 5)] }));
  applyData(rec, partial(1, 5, { histFrom: 2, history: [bonus(1)], ptFrom: 1, points: [pt(0, 0)] }));
  assert.deepEqual(rec.history, [bonus(1)]);
  assert.deepEqual(rec.points, [pt(0, 0)]);
  assert.equal(rec.epoch, 5);
});

test('points keep their array while only the last one is replaced; a deeper cut gives a new array', () => {
  const rec = newMachine();
  applyData(rec, full(1, 1, { points: [pt(0, 0), pt(1, 1), pt(2, 2)] }));
  const first = rec.points;
  applyData(rec, partial(1, 1, { ptFrom: 2, points: [pt(2, 3), pt(3, 4)] }));
  assert.equal(rec.points, first);
  applyData(rec, partial(1, 1, { ptFrom: 4, points: [pt(4, 5)] }));  // pure append
  assert.equal(rec.points, first);
  applyData(rec, partial(1, 1, { ptFrom: 1, points: [pt(1, 7)] }));
  assert.notEqual(rec.points, first);
  assert.deepEqual(rec.points, [pt(0, 0), pt(1, 7)]);
  assert.deepEqual(first.length, 5, 'the old array is left as it was');
  // A full message never shares the message's own arrays.
  const msg = full(1, 1, { points: [pt(0, 0)] });
  applyData(rec, msg);
  assert.notEqual(rec.points, msg.points);
});

test('damaged messages do not corrupt the record', () => {
  const cases = [
    ['start index beyond the list appends', { histFrom: 50, history: [bonus(3)], ptFrom: 99, points: [pt(9, 9)] },
      [bonus(1), bonus(2), bonus(3)], [pt(0, 0), pt(1, 1), pt(9, 9)]],
    ['negative or missing start index appends', { histFrom: -1, history: [bonus(3)], ptFrom: undefined, points: [pt(9, 9)] },
      [bonus(1), bonus(2), bonus(3)], [pt(0, 0), pt(1, 1), pt(9, 9)]],
    ['non-list history and points are ignored', { history: 'x', points: { 0: 1 } },
      [bonus(1), bonus(2)], [pt(0, 0), pt(1, 1)]],
  ];
  for (const [what, extra, hist, pts] of cases) {
    const rec = newMachine();
    applyData(rec, full(1, 1, { history: [bonus(1), bonus(2)], points: [pt(0, 0), pt(1, 1)] }));
    applyData(rec, partial(1, 1, extra));
    assert.deepEqual(rec.history, hist, what);
    assert.deepEqual(rec.points, pts, what);
  }
  for (const m of [0, 5, '1', 1.5, null, undefined]) assert.equal(machineOf({ m }), 0, String(m));
  const store = new LiveStore({ schedule: () => {} });
  assert.equal(store.handleData('{broken'), 0);
  assert.equal(store.handleData('[1,2]'), 0);
  assert.equal(store.handleData('{"m":7,"full":true}'), 0);
  assert.equal(store.machines.size, 0);
});

test('a change of machines no listener wants asks for no frame; each listener gets only its machines', () => {
  // Listeners as pages have them: a stage of machine 2, a console following machine 1, none
  // unfiltered. Each case: the machines changed in one burst → frames asked, what each got.
  const cases = [
    { changed: [3], frames: 0, two: [], one: [] },
    { changed: [4, 3], frames: 0, two: [], one: [] },
    { changed: [2], frames: 1, two: [[2]], one: [] },
    { changed: [3, 1], frames: 1, two: [], one: [[1]] },
    { changed: [1, 2, 3], frames: 1, two: [[2]], one: [[1]] },
  ];
  for (const c of cases) {
    const frames = [];
    const store = new LiveStore({ schedule: (fn) => frames.push(fn) });
    const got = { two: [], one: [] };
    store.onData((ms) => got.two.push(ms), (m) => m === 2);
    store.onData((ms) => got.one.push(ms), (m) => m === 1);
    for (const m of c.changed) store.handleData(full(m, 1));
    assert.equal(frames.length, c.frames, `${c.changed}: frames`);
    while (frames.length) frames.shift()();
    assert.deepEqual(got, { two: c.two, one: c.one }, `${c.changed}: deliveries`);
  }
  // What a listener wants is asked at each change: a stage that comes to show machine 3 gets it,
  // and an unfiltered listener wants every machine.
  const frames = [];
  const store = new LiveStore({ schedule: (fn) => frames.push(fn) });
  let shown = 2;
  const seen = [];
  store.onData((ms) => seen.push(ms), (m) => m === shown);
  store.handleData(full(3, 1));
  assert.equal(frames.length, 0);
  shown = 3;
  store.handleData(partial(3, 1));
  assert.equal(frames.length, 1);
  frames.shift()();
  assert.deepEqual(seen, [[3]]);
  const all = [];
  store.onData((ms) => all.push(ms));
  store.handleData(partial(4, 1));
  assert.equal(frames.length, 1);
  frames.shift()();
  assert.deepEqual([seen, all], [[[3]], [[4]]]);
});

test('the store delivers changed machines once per frame, sorted', () => {
  const frames = [];
  const store = new LiveStore({ schedule: (fn) => frames.push(fn) });
  const seen = [];
  const off = store.onData((ms) => seen.push(ms));
  store.handleData(JSON.stringify(full(3, 1)));
  store.handleData(full(1, 1));
  store.handleData(partial(3, 1));
  assert.equal(frames.length, 1, 'one frame requested for the burst');
  frames.shift()();
  assert.deepEqual(seen, [[1, 3]]);
  assert.equal(store.M(3).ver, 2);
  off();
  store.handleData(full(2, 1));
  frames.shift()();
  assert.deepEqual(seen, [[1, 3]]);
  assert.equal(store.M(4).epoch, -1, 'M creates an empty record');
});

test('info: a version other than the first one seen asks for a reload', () => {
  const store = new LiveStore({ schedule: () => {} });
  const got = [];
  store.onInfo((i) => got.push(i && i.machineCount));
  assert.equal(store.handleInfo('{"version":"2.0.51","machineCount":2}'), false);
  assert.equal(store.handleInfo({ machineCount: 3 }), false);  // no version: nothing to compare
  assert.equal(store.handleInfo({ version: '2.0.51', machineCount: 4 }), false);
  assert.equal(store.handleInfo({ version: '2.0.52', machineCount: 4 }), true);
  assert.equal(store.handleInfo('not json'), false);
  store.streamFailed();
  assert.deepEqual(got, [2, 3, 4, null]);
  const alarms = [];
  store.onAlarm((a) => alarms.push(a.seq));
  store.handleAlarm('{"m":2,"ev":{"kind":"big","text":"BIG"},"seq":7}');
  store.handleAlarm('{"m":9,"seq":8}');
  assert.deepEqual(alarms, [7]);
});

test('a layout is loaded again only when its own version changes after the first info', () => {
  assert.equal(layoutVerOf({ layoutVer: { a: 3 } }, 'a'), 3);
  assert.equal(layoutVerOf({ layoutVer: { a: 3 } }, 'b'), 0);
  assert.equal(layoutVerOf({}, 'a'), 0);
  const watch = layoutWatcher('dodara風');
  const infos = [
    [{ layoutVer: { 'dodara風': 2 } }, false],  // the first message only sets the mark
    [{ layoutVer: { 'dodara風': 2, other: 9 } }, false],
    [null, false],  // a stream failure says nothing about the layout
    [{ layoutVer: { 'dodara風': 3 } }, true],
    [{ layoutVer: {} }, true],  // the layout was deleted: 0
    [{ layoutVer: {} }, false],
  ];
  for (const [info, want] of infos) assert.equal(watch(info), want, JSON.stringify(info));
});

// A model of the server's per-client sent state: for each change of the machine it builds the
// message the stream would send, and the store must end up with the machine's exact lists.
function serverModel() {
  let sent = null;
  return (mach) => {
    const fullNeeded = !sent || sent.epoch !== mach.epoch || sent.hist > mach.history.length ||
      sent.pts > mach.points.length;
    let msg;
    if (fullNeeded) {
      msg = full(1, mach.epoch, { history: structuredClone(mach.history), points: structuredClone(mach.points) });
    } else {
      const ptFrom = sent.pts > 0 ? sent.pts - 1 : 0;
      msg = partial(1, mach.epoch, {
        histFrom: sent.hist, history: structuredClone(mach.history.slice(sent.hist)),
        ptFrom, points: structuredClone(mach.points.slice(ptFrom)),
      });
    }
    sent = { epoch: mach.epoch, hist: mach.history.length, pts: mach.points.length };
    return msg;
  };
}

test('a long random run through the server model reproduces the machine exactly', () => {
  let seed = 12345;
  const rnd = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const mach = { epoch: 0, history: [], points: [] };
  const send = serverModel();
  const store = new LiveStore({ schedule: () => {} });
  let fulls = 0;
  for (let step = 0; step < 3000; step++) {
    const r = rnd(100);
    if (r < 60) {
      // The newest point moves in place, or a new one is added.
      const last = mach.points[mach.points.length - 1];
      if (last && rnd(2)) last.d += rnd(15) - 7;
      else mach.points.push(pt(step, rnd(200) - 100, rnd(4)));
    } else if (r < 80) {
      mach.history.push(bonus(mach.history.length + 1, rnd(2) ? 'BB' : 'RB'));
    } else if (r < 82) {
      mach.epoch++;  // reset
      mach.history = [];
      mach.points = [pt(0, 0)];
    } else if (r < 83 && mach.history.length > 0) {
      mach.history.pop();  // undo of the last bonus: the history shrinks
    }
    if (rnd(3) === 0) continue;  // several changes coalesce into one message
    const msg = send(mach);
    if (msg.full) fulls++;
    store.handleData(JSON.parse(JSON.stringify(msg)));
    const rec = store.M(1);
    assert.deepEqual(rec.points, mach.points, `points after step ${step}`);
    assert.deepEqual(rec.history, mach.history, `history after step ${step}`);
  }
  assert.ok(fulls > 10 && fulls < 200, `full messages: ${fulls}`);
});
