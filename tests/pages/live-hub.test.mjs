// The holder of a browser's one event stream (the shared worker's logic), driven with a scripted
// EventSource and a manual clock: what each page receives, the snapshot for a page that joins
// late, pings and goodbyes, stream failures, refused streams and a core upgrade.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';

import { LiveStore, MACHINES } from '../../rxq7counter/web/lib/live.js';
import { BACKOFF_MS, DROP_MS, LiveHub, liveName, PING_MS, versionOfName } from '../../rxq7counter/web/lib/live-hub.js';
import { parseSSE } from './sse.mjs';

const fixture = (name) =>
  parseSSE(gunzipSync(readFileSync(new URL(`./fixtures/${name}`, import.meta.url))).toString('utf8'));

// A scripted EventSource: the test emits messages, errors and the open event.
class FakeSource {
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.handlers = {};
    this.closed = false;
  }
  addEventListener(type, fn) {
    (this.handlers[type] ||= []).push(fn);
  }
  emit(type, data) {
    for (const fn of this.handlers[type] || []) fn({ data });
  }
  opened() {
    this.readyState = 1;
    this.emit('open');
  }
  fail(closed) {
    this.readyState = closed ? 2 : 0;
    this.emit('error');
  }
  close() {
    this.readyState = 2;
    this.closed = true;
  }
}

// A manual clock with one-shot and repeating timers.
function clock() {
  let now = 0;
  let next = 1;
  const timers = new Map();
  const c = {
    now: () => now,
    setTimer: (fn, ms) => (timers.set(next, { fn, at: now + ms }), next++),
    clearTimer: (id) => timers.delete(id),
    setRepeat: (fn, ms) => (timers.set(next, { fn, at: now + ms, every: ms }), next++),
    clearRepeat: (id) => timers.delete(id),
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, t] = due;
        now = t.at;
        if (t.every) t.at += t.every;
        else timers.delete(id);
        t.fn();
      }
      now = end;
    },
  };
  return c;
}

function setup(version = '') {
  const sources = [];
  const c = clock();
  const hub = new LiveHub({
    open: (url) => {
      const s = new FakeSource(url);
      sources.push(s);
      return s;
    },
    version,
    ...c,
  });
  return { hub, sources, clock: c, last: () => sources[sources.length - 1] };
}

// A page: a store fed the way ui/live-store.js feeds it, plus what it was sent.
function page(hub, { answers = true } = {}) {
  const store = new LiveStore({ schedule: (fn) => fn() });
  const got = [];
  let reloads = 0;
  let nulls = 0;
  store.onInfo((i) => { if (i === null) nulls++; });
  const peer = hub.add({
    post(msg) {
      got.push(msg);
      if (msg.t === 'ping') {
        if (answers) hub.receive(peer, { t: 'pong' });
      } else if (msg.t === 'ev') {
        if (msg.type === 'info' && store.handleInfo(msg.data)) reloads++;
        if (msg.type === 'data') store.handleData(msg.data);
        if (msg.type === 'alarm') store.handleAlarm(msg.data);
      } else if (msg.t === 'err') {
        store.streamFailed();
      } else if (msg.t === 'snap') {
        if (msg.info !== null && store.handleInfo(msg.info)) reloads++;
        for (const d of msg.data) store.handleData(d);
        if (msg.down) store.streamFailed();
      }
    },
  });
  hub.receive(peer, { t: 'hello' });
  return { store, got, peer, reloads: () => reloads, nulls: () => nulls };
}

const KEYS = ['epoch', 'history', 'points', 'carry', 'carryCycle', 'carryTenjo', 'settings', 'stats', 'conn'];
function sameMachines(a, b) {
  for (const m of MACHINES) for (const k of KEYS) assert.deepEqual(a.M(m)[k], b.M(m)[k], `machine ${m}: ${k}`);
}

test('one stream for all pages; a page that joins late gets the whole history and then the same messages', () => {
  const { hub, sources, last } = setup();
  const run = fixture('stream-run.txt.gz');
  const first = page(hub);
  assert.equal(sources.length, 1, 'the first page opens the stream');
  last().opened();
  const half = Math.floor(run.length / 2);
  run.slice(0, half).forEach((m) => last().emit(m.event, m.data));

  const late = page(hub);
  const alarmsLate = [];
  late.store.onAlarm((a) => alarmsLate.push(a.seq));
  const snap = late.got[0];
  assert.equal(snap.t, 'snap');
  assert.ok(snap.data.every((d) => d.full === true), 'the snapshot is full data messages');
  assert.equal(typeof snap.info, 'string');
  run.slice(half).forEach((m) => last().emit(m.event, m.data));

  assert.equal(sources.length, 1, 'the late page shares the stream');
  sameMachines(late.store, first.store);
  sameMachines(late.store, replayAll(fixture('stream-final.txt.gz')));
  const alarmsAfter = run.slice(half).filter((m) => m.event === 'alarm').map((m) => JSON.parse(m.data).seq);
  assert.deepEqual(alarmsLate, alarmsAfter, 'alarms only for events after the page joined');
  assert.ok(late.store.M(1).points.length > 50);
});

test('a page that joins 30 s and more later, while the first kept answering, gets the whole history', () => {
  const { hub, sources, last, clock: c } = setup();
  const run = fixture('stream-run.txt.gz');
  const first = page(hub);
  last().opened();
  run.forEach((m, i) => {
    last().emit(m.event, m.data);
    if (i % 10 === 0) c.advance(1000); // the day goes on: a second per ten messages
  });
  assert.ok(c.now() > 30000, `${c.now()} ms later`);
  assert.ok(hub.peers.has(first.peer), 'the first page answered every ping');
  const late = page(hub);
  assert.equal(sources.length, 1);
  sameMachines(late.store, first.store);
  sameMachines(late.store, replayAll(fixture('stream-final.txt.gz')));
});

function replayAll(messages) {
  const store = new LiveStore({ schedule: (fn) => fn() });
  for (const { event, data } of messages) {
    if (event === 'data') store.handleData(data);
    if (event === 'info') store.handleInfo(data);
  }
  return store;
}

test('a page that misses the pings for 30 s is dropped; answering pages stay; the stream ends with the last page', () => {
  const { hub, last, clock: c } = setup();
  const live = page(hub);
  const silent = page(hub, { answers: false });
  last().opened();
  c.advance(DROP_MS - 1);
  assert.ok(hub.peers.has(silent.peer), 'kept before 30 s');
  c.advance(PING_MS + 1);
  assert.ok(!hub.peers.has(silent.peer), 'dropped after 30 s without an answer');
  assert.ok(hub.peers.has(live.peer));
  assert.ok(live.got.filter((m) => m.t === 'ping').length >= 3);
  last().emit('info', '{"version":"1"}');
  assert.equal(silent.got.filter((m) => m.t === 'ev').length, 0, 'a dropped page gets nothing more');

  hub.receive(live.peer, { t: 'bye' });
  assert.equal(hub.peers.size, 0);
  assert.ok(last().closed, 'no page left: the stream is closed');
  const again = page(hub);
  assert.equal(again.got[0].info, null, 'a new first page gets no stale state');
  assert.ok(!last().closed, 'and a new stream');
});

test('stream errors reach every page as info null; a refused stream is reopened with growing waits', () => {
  const { hub, sources, last, clock: c } = setup();
  const a = page(hub);
  const b = page(hub);
  last().opened();
  last().fail(false); // the browser reconnects by itself
  assert.deepEqual([a.nulls(), b.nulls()], [1, 1]);
  assert.equal(sources.length, 1, 'a reconnecting stream is left to the browser');
  const late = page(hub);
  assert.equal(late.got[0].down, true, 'a page joining while the stream is down learns it');
  assert.equal(late.nulls(), 1);

  last().fail(true); // ended closed: refused
  for (let i = 0; i < 3; i++) {
    const before = sources.length;
    c.advance(BACKOFF_MS[i] - 1);
    assert.equal(sources.length, before, `no reopen before ${BACKOFF_MS[i]} ms`);
    c.advance(1);
    assert.equal(sources.length, before + 1, `reopened after ${BACKOFF_MS[i]} ms`);
    assert.ok(sources[before - 1].closed);
    last().fail(true);
  }
  c.advance(BACKOFF_MS[3]);
  last().opened();
  last().emit('info', '{"version":"1"}');
  assert.equal(a.store.info.version, '1', 'the reopened stream feeds the pages');
  last().fail(true);
  const before = sources.length;
  c.advance(BACKOFF_MS[0]);
  assert.equal(sources.length, before + 1, 'the wait starts again after a stream that opened');
});

test('a holder of one core version forwards another version and ends its stream', () => {
  const { hub, sources, last } = setup('2.0.51');
  const a = page(hub);
  last().opened();
  last().emit('info', '{"version":"2.0.51"}');
  assert.equal(a.reloads(), 0);
  last().emit('info', '{"version":"2.0.52"}');
  assert.equal(a.reloads(), 1, 'the page reloads');
  assert.ok(last().closed, 'the old holder ends its stream');
  page(hub);
  assert.equal(sources.length, 1, 'and opens none again');
});

test('worker names carry the version', () => {
  assert.equal(versionOfName(liveName('2.0.51')), '2.0.51');
  assert.notEqual(liveName('2.0.51'), liveName('2.0.52'));
  assert.equal(versionOfName('other'), '');
});
