// The console's Bluetooth relay as page logic, with stand-ins for the board (a Web Bluetooth
// device, its GATT server and characteristics), the core's relay endpoints and the timers: what
// the board sends reaches the core once and in order whatever happens to the requests, one
// exchange at a time, commands go to the board in 20-byte pieces, a lost board is opened again on
// its schedule, and the chooser is asked for before anything is awaited.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  CONTROL_UUID, createBle, isCancelled, MSG_NO_WRITE, MSG_UNSUPPORTED, NOTIFY_UUID, pickWrite, PUMP_MS, RECONNECT_MS, REFUSED_MS,
  RECONNECT_TRIES, RX_PIECE, rxPiece, SERVICE_UUID, splitTorn, WRITE_UUID,
} from '../../rxq7counter/web/lib/ble-relay.js';
import { bleButton, bleConnected, bleFailed } from '../../rxq7counter/web/lib/ble-button.js';

const BUSY = 'BLE 中継の受信が混み合っています（もう一度送ります）';
const settle = () => new Promise((r) => setImmediate(r));

// Timers on a clock that moves only when a test advances it.
function fakeClock() {
  let now = 0;
  let seq = 0;
  const due = new Map();
  return {
    now: () => now,
    setTimeout(fn, ms) {
      seq += 1;
      due.set(seq, { at: now + Math.max(0, ms || 0), fn });
      return seq;
    },
    clearTimeout(id) {
      due.delete(id);
    },
    pending: () => due.size,
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        let next = null;
        for (const [id, t] of due) if (t.at <= end && (!next || t.at < next[1].at)) next = [id, t];
        if (!next) break;
        due.delete(next[0]);
        now = next[1].at;
        next[1].fn();
      }
      now = end;
      await settle();
    },
  };
}

function notFound(what) {
  const e = new Error(what);
  e.name = 'NotFoundError';
  return e;
}

function fakeChar(uuid, properties, writes) {
  const listeners = new Set();
  const c = {
    uuid,
    properties,
    value: null,
    addEventListener(type, fn) {
      if (type === 'characteristicvaluechanged') listeners.add(fn);
    },
    removeEventListener(type, fn) {
      listeners.delete(fn);
    },
    listeners: () => listeners.size,
    startNotifications: async () => c,
    writeValueWithoutResponse: async (b) => { writes.push({ uuid, how: 'without', bytes: [...b] }); },
    writeValueWithResponse: async (b) => { writes.push({ uuid, how: 'with', bytes: [...b] }); },
    emit(bytes) {
      c.value = new DataView(Uint8Array.from(bytes).buffer);
      for (const fn of [...listeners]) fn({ target: c });
    },
  };
  return c;
}

// A board: `chars` lists the service's characteristics as [uuid, properties]; `standardWrite`
// false makes asking for the usual write characteristic fail. `failConnects` GATT connects fail.
function fakeBoard({ chars, standardWrite = true, name = 'RX-Q7-A1' } = {}) {
  const writes = [];
  const list = (chars || [
    [NOTIFY_UUID, { notify: true }],
    [WRITE_UUID, { write: true, writeWithoutResponse: true }],
    [CONTROL_UUID, { write: true }],
  ]).map(([u, p]) => fakeChar(u, p, writes));
  const notify = list.find((c) => c.uuid === NOTIFY_UUID);
  const gone = new Set();
  const board = { writes, notify, connects: 0, failConnects: 0 };
  const service = {
    getCharacteristic: async (u) => {
      const c = list.find((x) => x.uuid === u && (u !== WRITE_UUID || standardWrite));
      if (!c) throw notFound('no characteristic ' + u);
      return c;
    },
    getCharacteristics: async () => list,
  };
  const server = { getPrimaryService: async (u) => { if (u !== SERVICE_UUID) throw notFound(u); return service; } };
  board.device = {
    name,
    addEventListener(type, fn) {
      if (type === 'gattserverdisconnected') gone.add(fn);
    },
    gatt: {
      connected: false,
      async connect() {
        board.connects += 1;
        if (board.failConnects > 0) {
          board.failConnects -= 1;
          throw new Error('Connection attempt failed.');
        }
        this.connected = true;
        return server;
      },
      disconnect() {
        if (!this.connected) return;
        this.connected = false;
        for (const fn of gone) fn({});
      },
    },
  };
  // The board's text as notifications cut at the given byte lengths (the rest in 20-byte ones).
  board.emit = (text, cuts = []) => {
    const bytes = new TextEncoder().encode(text);
    let i = 0;
    for (const n of cuts) {
      if (i >= bytes.length) break;
      notify.emit(bytes.subarray(i, i + n));
      i += n;
    }
    for (; i < bytes.length; i += 20) notify.emit(bytes.subarray(i, i + 20));
  };
  board.drop = () => board.device.gatt.disconnect();
  return board;
}

function answer(status, body) {
  return { ok: status < 400, status, text: async () => (typeof body === 'string' ? body : JSON.stringify(body)) };
}

// The core's relay endpoints: every call is recorded; `script(call)` may answer instead (a
// value, a promise, or a thrown error for a failed request); otherwise the core takes rx into
// `received` and answers what waits for the board (`tx`).
function fakeCore(clock) {
  const core = { calls: [], received: '', tx: [], script: null };
  core.fetch = async (path, init) => {
    const call = { path, m: JSON.parse(init.body).m, rx: JSON.parse(init.body).rx, keepalive: init.keepalive === true, at: clock.now(), body: init.body };
    core.calls.push(call);
    const scripted = core.script ? core.script(call) : undefined;
    if (scripted !== undefined) return scripted;
    if (path === '/api/ble/xfer') {
      core.received += call.rx;
      return answer(200, { open: true, tx: core.tx.shift() || '' });
    }
    return answer(200, { ok: true });
  };
  core.xfers = () => core.calls.filter((c) => c.path === '/api/ble/xfer');
  core.paths = () => core.calls.map((c) => c.path.slice('/api/ble/'.length));
  return core;
}

function rig({ board = fakeBoard(), bluetooth } = {}) {
  const clock = fakeClock();
  const core = fakeCore(clock);
  const changes = [];
  const chooser = [];
  const bt = bluetooth !== undefined ? bluetooth : {
    requestDevice: (opts) => {
      chooser.push(opts);
      return Promise.resolve(board.device);
    },
  };
  const ble = createBle({
    bluetooth: bt, fetch: core.fetch, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    onChange: (m) => changes.push([m, ble.state(m)]),
  });
  return { ble, board, clock, core, changes, chooser };
}

async function connected(r, m = 1) {
  const p = r.ble.connect(m);
  await r.clock.advance(0);
  assert.equal(await p, r.board.device.name);
  return p;
}

const later = (clock, ms, value) => new Promise((resolve) => clock.setTimeout(() => resolve(value), ms));

test('the chooser is asked for at once in the call, offering every device with the service declared', async () => {
  const r = rig();
  const p = r.ble.connect(1);
  // Nothing awaited before it: the browser's chooser needs the click still being handled.
  assert.deepEqual(r.chooser, [{ acceptAllDevices: true, optionalServices: [SERVICE_UUID] }]);
  await r.clock.advance(0);
  assert.equal(await p, 'RX-Q7-A1');
  assert.equal(r.ble.state(1), 'open');
  assert.deepEqual(r.changes, [[1, 'connecting'], [1, 'open']]);
  assert.deepEqual(r.core.paths(), ['open']);
});

test('what must happen first runs while the chooser is open and is done before the relay opens, chosen or not', async () => {
  const order = [];
  const cases = [
    ['a board chosen', () => Promise.resolve(), null, ['chooser', 'before', 'saved', 'open']],
    ['the chooser cancelled', () => Promise.reject(notFound('User cancelled the requestDevice() chooser.')), 'cancelled', ['chooser', 'before', 'saved']],
    ['the save failing', () => Promise.resolve(), 'not saved', ['chooser', 'before']],
  ];
  for (const [name, choose, failure, steps] of cases) {
    order.length = 0;
    const board = fakeBoard();
    const r = rig({
      bluetooth: {
        requestDevice: () => {
          order.push('chooser');
          return choose().then(() => board.device);
        },
      },
    });
    r.core.script = (call) => {
      order.push(call.path.slice('/api/ble/'.length));
      return undefined;
    };
    const before = async () => {
      order.push('before');
      await later(r.clock, 50);
      if (failure === 'not saved') throw new Error('not saved');
      order.push('saved');
    };
    const p = r.ble.connect(1, before).then(() => null, (e) => e);
    assert.deepEqual(order, ['chooser'], name);
    await r.clock.advance(100);
    const e = await p;
    assert.deepEqual(order.filter((x) => x !== 'xfer'), steps, name);
    if (failure === null) assert.equal(e, null, name);
    else if (failure === 'cancelled') assert.equal(isCancelled(e), true, name);
    else assert.equal(e.message, failure, name);
  }
});

test('connecting reports cancelled choices as nothing to say and other failures with their text', async () => {
  const refuse = (name, message) => ({ requestDevice: () => Promise.reject(Object.assign(new Error(message), { name })) });
  const cases = [
    ['no Web Bluetooth', null, MSG_UNSUPPORTED, false],
    ['no chooser', {}, MSG_UNSUPPORTED, false],
    ['chooser cancelled', refuse('NotFoundError', 'User cancelled the requestDevice() chooser.'), /cancelled/, true],
    ['no user gesture', refuse('SecurityError', 'Must be handling a user gesture to show a permission request.'), /user gesture/, false],
  ];
  for (const [name, bluetooth, message, isCancel] of cases) {
    const r = rig({ bluetooth });
    assert.equal(r.ble.supported, !!(bluetooth && bluetooth.requestDevice), name);
    const e = await r.ble.connect(1).then(() => null, (x) => x);
    assert.ok(e, name);
    if (typeof message === 'string') assert.equal(e.message, message, name);
    else assert.match(e.message, message, name);
    assert.equal(isCancelled(e), isCancel, name);
    assert.equal(r.ble.state(1), 'none', name);
  }
  // Name: the board's, or "RX-Q7" when it has none.
  const r = rig({ board: fakeBoard({ name: '' }) });
  const p = r.ble.connect(2);
  await r.clock.advance(0);
  assert.equal(await p, 'RX-Q7');
});

test('notifications cut anywhere, inside a character too, reach the core whole and in order', async () => {
  const r = rig();
  await connected(r);
  const lines = ['$CNT,1,100,50,0,0,0,0,1,0,0\r\n', '$ID,機種テスト,ÅÄ,🎰\r\n', '$CNT,2,103,50,0,0,0,0,1,0,0\r\n'];
  const text = lines.join('');
  // Cuts of 1 to 7 bytes, so many fall inside the three- and four-byte characters.
  const cuts = [];
  for (let i = 0; i < 60; i++) cuts.push(1 + ((i * 5) % 7));
  r.board.emit(text.slice(0, 40), cuts);
  await r.clock.advance(PUMP_MS);
  r.board.emit(text.slice(40), cuts.slice(3));
  await r.clock.advance(PUMP_MS * 3);
  assert.equal(r.core.received, text);
  assert.ok(r.core.xfers().length >= 2);
});

test('an exchange that fails or is refused keeps its text, which goes first with the next one', async () => {
  const failures = [
    ['the request fails', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['the core is busy for a second', (clock) => later(clock, 1000, answer(400, { error: BUSY }))],
    ['the core fails', () => answer(500, 'Internal Server Error')],
    ['the answer is not JSON', () => answer(200, '<html>')],
    ['the answer is not understood', () => answer(200, { ok: true })],
    ['the core has no relay open', () => answer(200, { open: false })],
  ];
  for (const [name, fail] of failures) {
    const r = rig();
    await connected(r);
    let failing = 2;
    r.core.script = (call) => {
      if (call.path !== '/api/ble/xfer' || call.rx === '' || failing === 0) return undefined;
      failing -= 1;
      return fail(r.clock);
    };
    r.board.emit('$CNT,1,100,50,0,0,0,0,1,0,0\r\n$CNT,2,1');
    await r.clock.advance(PUMP_MS);
    r.board.emit('03,50,0,0,0,0,1,0,0\r\n');
    await r.clock.advance(1500);
    r.board.emit('$CNT,3,106,50,0,0,0,0,1,0,0\r\n');
    await r.clock.advance(1500);
    const sent = r.core.xfers().filter((c) => c.rx !== '').map((c) => c.rx);
    assert.equal(failing, 0, name);
    assert.equal(r.core.received, '$CNT,1,100,50,0,0,0,0,1,0,0\r\n$CNT,2,103,50,0,0,0,0,1,0,0\r\n$CNT,3,106,50,0,0,0,0,1,0,0\r\n', name);
    // The first attempts carry the same text; each later one starts with what the one before kept.
    assert.equal(sent[0], '$CNT,1,100,50,0,0,0,0,1,0,0\r\n$CNT,2,1', name);
    assert.ok(sent[1].startsWith(sent[0]), name);
    assert.ok(sent[2].startsWith(sent[1]), name);
    if (name === 'the core has no relay open') assert.equal(r.core.paths().filter((p) => p === 'open').length, 3, name);
  }
});

test('one exchange at a time: the next starts 100 ms after the last one ended, even with nothing received', async () => {
  const r = rig();
  let hold = 0;
  r.core.script = (call) => {
    if (call.path !== '/api/ble/xfer' || hold === 0) return undefined;
    const ms = hold;
    hold = 0;
    return later(r.clock, ms, answer(200, { open: true, tx: '' }));
  };
  await connected(r);
  const t0 = r.clock.now();
  await r.clock.advance(350);
  // Keep-alive exchanges, with empty text, every 100 ms.
  assert.deepEqual(r.core.xfers().map((c) => [c.at - t0, c.rx]), [[100, ''], [200, ''], [300, '']]);
  hold = 700;
  await r.clock.advance(2000);
  const at = r.core.xfers().map((c) => c.at - t0);
  // The one at 400 takes 700 ms: nothing else starts meanwhile, the next comes at 1200.
  assert.deepEqual(at.slice(3, 6), [400, 1200, 1300]);
});

test('a core that will not open the relay again is asked once a second, and the text waits for it', async () => {
  const r = rig();
  await connected(r);
  const NOT_BLE = 'この台は BLE 接続に設定されていません（通信設定で「BLE」を選んで保存してください）';
  let refusing = true;
  r.core.script = (call) => {
    if (!refusing) return undefined;
    if (call.path === '/api/ble/xfer') return answer(200, { open: false });
    if (call.path === '/api/ble/open') return answer(400, { error: NOT_BLE });
    return undefined;
  };
  const t0 = r.clock.now();
  r.board.emit('$CNT,1,100,50,0,0,0,0,1,0,0\r\n');
  await r.clock.advance(2500);
  const xfers = r.core.xfers().map((c) => c.at - t0);
  assert.deepEqual(xfers, [PUMP_MS, PUMP_MS + REFUSED_MS, PUMP_MS + 2 * REFUSED_MS]);
  assert.equal(r.ble.state(1), 'open');
  refusing = false;
  await r.clock.advance(REFUSED_MS);
  assert.equal(r.core.received, '$CNT,1,100,50,0,0,0,0,1,0,0\r\n');
});

test('what waits for the board is written in pieces of 20 bytes, in order, without response where offered', async () => {
  const CMD = '#AUTH,' + '0123456789abcdef'.repeat(3).slice(0, 37) + '\r\n';
  assert.equal(new TextEncoder().encode(CMD).length, 45);
  const cases = [
    ['write without response offered', { write: true, writeWithoutResponse: true }, 'without'],
    ['confirmed writes only', { write: true }, 'with'],
  ];
  for (const [name, props, how] of cases) {
    const board = fakeBoard({ chars: [[NOTIFY_UUID, { notify: true }], [WRITE_UUID, props]] });
    const r = rig({ board });
    await connected(r);
    r.core.tx.push(CMD, 'S', 'V');
    await r.clock.advance(PUMP_MS * 4);
    assert.deepEqual(board.writes.map((w) => w.bytes.length), [20, 20, 5, 1, 1], name);
    assert.ok(board.writes.every((w) => w.how === how && w.uuid === WRITE_UUID), name);
    const all = new TextDecoder().decode(Uint8Array.from(board.writes.flatMap((w) => w.bytes)));
    assert.equal(all, CMD + 'SV', name);
  }
});

test('without the usual write characteristic the first other writable one is used', async () => {
  const OTHER = '0000fff2-0000-1000-8000-00805f9b34fb';
  const MODULE = '49535343-6daa-4d02-abf6-19569aca69fe';
  const c = (uuid, props) => ({ uuid, properties: props });
  const cases = [
    ['another writable one', [c(NOTIFY_UUID, { notify: true, write: true }), c(CONTROL_UUID, { write: true }), c(MODULE, { write: true }), c(OTHER, { writeWithoutResponse: true })], OTHER],
    ['upper-case identifiers compared alike', [c(CONTROL_UUID.toUpperCase(), { write: true }), c(OTHER, { write: true })], OTHER],
    ['only the notify, control and module ones', [c(NOTIFY_UUID, { notify: true, write: true }), c(CONTROL_UUID, { write: true }), c(MODULE, { write: true })], null],
    ['nothing writable', [c(OTHER, { read: true })], null],
    ['no list', undefined, null],
  ];
  for (const [name, chars, uuid] of cases) {
    const got = pickWrite(chars);
    assert.equal(got ? got.uuid : null, uuid, name);
  }

  const fallback = fakeBoard({ standardWrite: false, chars: [[NOTIFY_UUID, { notify: true }], [CONTROL_UUID, { write: true }], [OTHER, { write: true }]] });
  const r = rig({ board: fallback });
  await connected(r);
  r.core.tx.push('S');
  await r.clock.advance(PUMP_MS * 2);
  assert.deepEqual(fallback.writes.map((w) => [w.uuid, w.how]), [[OTHER, 'with']]);

  const none = rig({ board: fakeBoard({ standardWrite: false, chars: [[NOTIFY_UUID, { notify: true }], [CONTROL_UUID, { write: true }]] }) });
  const p = none.ble.connect(1).then(() => null, (e) => e);
  await none.clock.advance(0);
  assert.equal((await p).message, MSG_NO_WRITE);
  assert.equal(none.ble.state(1), 'none');
  assert.equal(none.board.device.gatt.connected, false);
});

test('a lost board: complete lines still reach the core, the torn one is dropped, the relay closes and opens again every 3 s', async () => {
  const r = rig();
  await connected(r);
  r.board.failConnects = 2;
  r.board.emit('$CNT,1,100,50,0,0,0,0,1,0,0\r\n$CNT,2,103,50,0,0,0,0,1,0,0\r\n$CNT,3,10');
  r.board.drop();
  assert.equal(r.ble.state(1), 'reconnecting');
  await r.clock.advance(0);
  assert.equal(r.core.received, '$CNT,1,100,50,0,0,0,0,1,0,0\r\n$CNT,2,103,50,0,0,0,0,1,0,0\r\n');
  assert.deepEqual(r.core.paths(), ['open', 'xfer', 'close']);
  const lostAt = r.clock.now();
  const connects = [];
  const before = r.board.connects;
  for (let i = 0; i < 10; i++) {
    await r.clock.advance(1000);
    if (r.board.connects > before + connects.length) connects.push(r.clock.now() - lostAt);
  }
  // Two attempts fail, the third opens the board and then the core's side.
  assert.deepEqual(connects, [3000, 6000, 9000]);
  assert.equal(r.ble.state(1), 'open');
  assert.deepEqual(r.changes.map(([, s]) => s), ['connecting', 'open', 'reconnecting', 'open']);
  assert.equal(r.core.paths().filter((p) => p === 'open').length, 2);
  // Listened to once: each notification arrives once.
  assert.equal(r.board.notify.listeners(), 1);
  r.board.emit('$CNT,4,109,50,0,0,0,0,1,0,0\r\n');
  await r.clock.advance(PUMP_MS * 2);
  assert.equal(r.core.received.split('\r\n').filter(Boolean).join('|'),
    '$CNT,1,100,50,0,0,0,0,1,0,0|$CNT,2,103,50,0,0,0,0,1,0,0|$CNT,4,109,50,0,0,0,0,1,0,0');
});

test('complete lines the core could not take when the board went away go to the relay opened again', async () => {
  const r = rig();
  await connected(r);
  let down = true;
  r.core.script = (call) => (down && call.path !== '/api/ble/open' ? Promise.reject(new TypeError('Failed to fetch')) : undefined);
  r.board.emit('$CNT,1,100,50,0,0,0,0,1,0,0\r\n$CNT,2,1');
  await r.clock.advance(PUMP_MS * 3);
  r.board.drop();
  await r.clock.advance(0);
  down = false;
  await r.clock.advance(RECONNECT_MS + PUMP_MS * 2);
  assert.equal(r.ble.state(1), 'open');
  assert.equal(r.core.received, '$CNT,1,100,50,0,0,0,0,1,0,0\r\n');
});

test('a board that never comes back is given up after its last attempt', async () => {
  const r = rig();
  await connected(r);
  r.board.failConnects = Infinity;
  r.board.drop();
  await r.clock.advance(RECONNECT_MS * (RECONNECT_TRIES - 1));
  assert.equal(r.ble.state(1), 'reconnecting');
  await r.clock.advance(RECONNECT_MS);
  assert.equal(r.ble.state(1), 'none');
  assert.equal(r.board.connects, 1 + RECONNECT_TRIES);
  assert.equal(r.core.paths().filter((p) => p === 'close').length, 2);
  assert.equal(r.clock.pending(), 0, 'no timer left');
});

test('stopping: a page going away closes every relay with keepalive; disconnect closes one, also without a link', async () => {
  const a = fakeBoard({ name: 'A' });
  const b = fakeBoard({ name: 'B' });
  const clock = fakeClock();
  const core = fakeCore(clock);
  const boards = [a, b];
  const ble = createBle({
    bluetooth: { requestDevice: () => Promise.resolve(boards.shift().device) },
    fetch: core.fetch, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
  });
  const pa = ble.connect(1);
  const pb = ble.connect(3);
  await clock.advance(0);
  assert.deepEqual([await pa, await pb], ['A', 'B']);
  await clock.advance(PUMP_MS);
  await ble.stopAll(true);
  const closes = core.calls.filter((c) => c.path === '/api/ble/close');
  assert.deepEqual(closes.map((c) => [c.m, c.keepalive]), [[1, true], [3, true]]);
  assert.deepEqual([ble.state(1), ble.state(3), a.device.gatt.connected, b.device.gatt.connected], ['none', 'none', false, false]);
  const n = core.calls.length;
  await clock.advance(1000);
  assert.equal(core.calls.length, n, 'no exchange after the stop');
  assert.equal(clock.pending(), 0);
  await ble.disconnect(2);
  assert.deepEqual(core.calls.slice(n).map((c) => [c.path, c.m, c.keepalive]), [['/api/ble/close', 2, false]]);
});

test('connecting a machine again replaces its link: the old relay is closed before the new one opens', async () => {
  const r = rig();
  await connected(r);
  const p = r.ble.connect(1);
  await r.clock.advance(0);
  await p;
  assert.deepEqual(r.core.paths().filter((x) => x !== 'xfer'), ['open', 'close', 'open']);
  assert.equal(r.ble.state(1), 'open');
  assert.equal(r.board.notify.listeners(), 1);
});

test('a long backlog goes in pieces that fit the core\'s body limit, never splitting a character', async () => {
  assert.equal(rxPiece('abc', 2), 'ab');
  assert.equal(rxPiece('a🎰b', 2), 'a');
  assert.equal(rxPiece('a🎰b', 3), 'a🎰');
  assert.equal(rxPiece('ab', 5), 'ab');
  assert.deepEqual(splitTorn('L1\r\nL2\r\n$CN'), { whole: 'L1\r\nL2\r\n', torn: '$CN' });
  assert.deepEqual(splitTorn('L1\r'), { whole: 'L1\r', torn: '' });
  assert.deepEqual(splitTorn('$CN'), { whole: '', torn: '$CN' });

  const r = rig();
  await connected(r);
  // Control characters are the longest once escaped as JSON.
  const text = ('\u0001'.repeat(RX_PIECE - 1) + '🎰').repeat(3);
  r.board.notify.emit(new TextEncoder().encode(text));
  await r.clock.advance(PUMP_MS * 6);
  const sent = r.core.xfers().filter((c) => c.rx !== '');
  assert.ok(sent.length >= 4);
  for (const c of sent) assert.ok(Buffer.byteLength(c.body) < 64 * 1024, 'body ' + Buffer.byteLength(c.body));
  assert.equal(r.core.received, text);
});

test('the toolbar button shows while the link is not open, labelled by its state', () => {
  const cases = [
    [true, 'none', true, '🔵 BLE接続'],
    [true, 'connecting', true, 'BLE 接続中…'],
    [true, 'reconnecting', true, 'BLE 再接続中…'],
    [true, 'open', false, '🔵 BLE接続'],
    [false, 'none', false, '🔵 BLE接続'],
  ];
  for (const [ble, state, shown, label] of cases) assert.deepEqual(bleButton(ble, state), { shown, label }, state);
  assert.equal(bleConnected('RX-Q7'), 'RX-Q7 に BLE で接続しました');
  assert.equal(bleFailed(MSG_NO_WRITE), 'BLE 接続できません：RX-Q7 の送信用の項目が見つかりません');
});
