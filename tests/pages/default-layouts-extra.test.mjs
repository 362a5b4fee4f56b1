// The console's extra layout "全画面_OBSなし": built from copies of the shipped "OBS_オリジナル"
// and "OBS_縦配信" by the widgets' ids, and made once per browser through injected steps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { LAYOUTS_DIR } from '../../tools/layouts/make-layouts.mjs';
import {
  buildExtraLayout, ensureExtraLayout, EXTRA_DONE_KEY, EXTRA_LAYOUT, extraLayoutMissing, layoutIO,
} from '../../rxq7counter/web/lib/extra-layout.js';
import { normalizeLayout } from '../../rxq7counter/web/lib/layout.js';
import { overlaps } from './fixtures/layout-overlap.mjs';

const shipped = (name) => JSON.parse(readFileSync(LAYOUTS_DIR + name + '.json', 'utf8'));
const ORIGINAL = shipped('OBS_オリジナル');
const VERTICAL = shipped('OBS_縦配信');
const box = (w) => [w.x, w.y, w.w, w.h];

test('the extra layout is the original overlay rearranged around the graph and the bonus meter', () => {
  const before = JSON.stringify([ORIGINAL, VERTICAL]);
  const d = buildExtraLayout(ORIGINAL, VERTICAL);
  assert.equal(JSON.stringify([ORIGINAL, VERTICAL]), before, 'the inputs stay as they were');
  assert.equal(d.name, EXTRA_LAYOUT);
  assert.equal(d.bg, '#05060b');
  assert.deepEqual([d.width, d.height, d.version, d.machine, d.grid], [1920, 1080, 1, 1, 2]);
  const by = new Map(d.widgets.map((w) => [w.id, w]));
  const boxes = {
    box78: [10, 570, 346, 500],
    label82: [30, 800, 150, 30], value83: [170, 796, 172, 38],
    label84: [30, 858, 150, 30], value85: [170, 854, 172, 38],
    label86: [30, 916, 150, 30], value87: [170, 912, 172, 32],
    fsl0: [30, 974, 150, 30], fsv0: [170, 970, 172, 36],
    fsl1: [30, 1024, 150, 30], fsv1: [170, 1020, 172, 36],
    box100: [1564, 684, 346, 386], payout102: [1576, 728, 322, 328],
    machinebox103: [646, 12, 628, 148],
    box105: [376, 172, 1168, 420], graph106: [388, 182, 1144, 400],
    fsb: [376, 606, 1168, 464], fsm: [392, 616, 1136, 444],
  };
  for (const [id, b] of Object.entries(boxes)) assert.deepEqual(box(by.get(id)), b, id);
  // The four new rows follow the original widgets, the meter panel and meter come last.
  // The overlay's on-stream toasts are left out: the console sounds its own events here.
  assert.equal(d.widgets.length, ORIGINAL.widgets.filter((w) => w.type !== 'alert').length + 6);
  assert.ok(ORIGINAL.widgets.some((w) => w.type === 'alert') && !d.widgets.some((w) => w.type === 'alert'));
  assert.deepEqual(d.widgets.slice(-6).map((w) => w.id), ['fsl0', 'fsv0', 'fsl1', 'fsv1', 'fsb', 'fsm']);
  const label86 = ORIGINAL.widgets.find((w) => w.id === 'label86');
  const value87 = ORIGINAL.widgets.find((w) => w.id === 'value87');
  assert.deepEqual(by.get('fsl0').p, { ...label86.p, text: '最大ハマり' });
  assert.deepEqual(by.get('fsl1').p, { ...label86.p, text: '最高連続' });
  assert.deepEqual(by.get('fsv0').p, { ...value87.p, field: 'maxHamari' });
  assert.deepEqual(by.get('fsv1').p, { ...value87.p, field: 'maxChain' });
  const box152 = VERTICAL.widgets.find((w) => w.id === 'box152');
  const meter153 = VERTICAL.widgets.find((w) => w.id === 'meter153');
  assert.deepEqual(by.get('fsb').p, box152.p);
  assert.equal(by.get('fsb').type, 'box');
  assert.equal(by.get('fsm').type, 'meter');
  assert.deepEqual(by.get('fsm').p, { ...meter153.p, cols: 14, valueSize: 22, showRen: true, dir: 'nowLeft' });
  // Unchanged widgets are the original's.
  const same = ORIGINAL.widgets.filter((w) => !(w.id in boxes) && w.type !== 'alert');
  for (const w of same) assert.deepEqual(by.get(w.id), w, w.id);
  // A valid document: normalising changes nothing (unique ids, known types).
  assert.deepEqual(normalizeLayout(d, EXTRA_LAYOUT), d);
});

test('no widget of the extra layout overlaps another, and all lie on the canvas', () => {
  const d = buildExtraLayout(ORIGINAL, VERTICAL);
  assert.deepEqual(overlaps(d.widgets), []);
  for (const w of d.widgets) assert.ok(w.x >= 0 && w.y >= 0 && w.x + w.w <= d.width && w.y + w.h <= d.height, w.id);
});

test('documents without a widget the extra layout needs give no layout, and say what is missing', () => {
  const without = (doc, pred) => ({ ...doc, widgets: doc.widgets.filter((w) => !pred(w)) });
  const cases = [
    [without(ORIGINAL, (w) => w.id === 'box105'), VERTICAL, ['「OBS_オリジナル」の部品 box105']],
    [ORIGINAL, without(VERTICAL, (w) => w.id === 'box152'), ['「OBS_縦配信」の部品 box152']],
    [ORIGINAL, without(VERTICAL, (w) => w.type === 'meter'), ['「OBS_縦配信」のレベルメーター']],
    [ORIGINAL, { widgets: 'junk' }, ['「OBS_縦配信」の部品 box152', '「OBS_縦配信」のレベルメーター']],
  ];
  for (const [o, v, missing] of cases) {
    assert.deepEqual(extraLayoutMissing(o, v), missing);
    assert.equal(buildExtraLayout(o, v), null);
  }
  assert.equal(extraLayoutMissing(null, VERTICAL).length, 12);
  assert.deepEqual(extraLayoutMissing(ORIGINAL, VERTICAL), []);
});

function fakeBrowser({ names = [], failOn = '', junk = false } = {}) {
  const calls = [];
  const store = new Map();
  const step = (name, value) => async (...args) => {
    calls.push([name, ...args.slice(0, 1)]);
    if (failOn === name) throw new Error(name + ' failed');
    return typeof value === 'function' ? value(...args) : value;
  };
  return {
    calls,
    store,
    io: {
      storage: { getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)) },
      listLayouts: step('list', names),
      fetchShipped: step('fetch', (n) => (junk ? {} : n === 'OBS_オリジナル' ? ORIGINAL : VERTICAL)),
      saveLayout: step('save', (n, doc) => { calls.push(['saved', doc.name, doc.widgets.length]); }),
    },
  };
}

test('the extra layout is made once per browser, and a failure leaves the next load to try again', async () => {
  const cases = [
    // what the browser holds, what happens, the answer, the key afterwards
    { what: 'first time', names: ['dodara風'], result: 'created', key: '1', calls: ['list', 'fetch', 'fetch', 'save', 'saved'] },
    { what: 'layout already there', names: [EXTRA_LAYOUT], result: 'existed', key: '1', calls: ['list'] },
    { what: 'key set (the player deleted the layout)', key0: '1', names: [], result: 'done', key: '1', calls: [] },
    { what: 'list fails', failOn: 'list', result: 'failed', key: null, calls: ['list'] },
    { what: 'fetch fails', failOn: 'fetch', names: [], result: 'failed', key: null },
    { what: 'save fails', failOn: 'save', names: [], result: 'failed', key: null },
    { what: 'a shipped file without the widgets', names: [], junk: true, result: 'failed', key: null, calls: ['list', 'fetch', 'fetch'] },
  ];
  for (const c of cases) {
    const b = fakeBrowser(c);
    if (c.key0) b.store.set(EXTRA_DONE_KEY, c.key0);
    assert.equal(await ensureExtraLayout(b.io), c.result, c.what);
    assert.equal(b.store.has(EXTRA_DONE_KEY) ? b.store.get(EXTRA_DONE_KEY) : null, c.key, c.what);
    if (c.calls) assert.deepEqual(b.calls.map((x) => x[0]), c.calls, c.what);
  }
  const b = fakeBrowser({ names: [] });
  await ensureExtraLayout(b.io);
  assert.deepEqual(b.calls.filter((x) => x[0] === 'saved'), [['saved', EXTRA_LAYOUT, 56]]);
  assert.equal(await ensureExtraLayout(b.io), 'done', 'the second load does nothing');
});

test('the core steps ask the addresses the extra layout needs and reject a failed answer', async () => {
  const asked = [];
  const answer = (status, body) => ({ ok: status < 300, status, text: async () => body });
  const io = layoutIO(async (url, init = {}) => {
    asked.push([init.method || 'GET', url, init.body ? JSON.parse(init.body).name : undefined]);
    if (url === '/api/layouts') return answer(200, '["a"]');
    if (url.startsWith('/layouts/')) return answer(url.includes('missing') ? 404 : 200, '{"name":"x"}');
    return answer(200, '{}');
  });
  assert.deepEqual(await io.listLayouts(), ['a']);
  assert.deepEqual(await io.fetchShipped('OBS_オリジナル'), { name: 'x' });
  await io.saveLayout(EXTRA_LAYOUT, { name: EXTRA_LAYOUT });
  await assert.rejects(io.fetchShipped('missing'), /404/);
  assert.deepEqual(asked, [
    ['GET', '/api/layouts', undefined],
    ['GET', '/layouts/' + encodeURIComponent('OBS_オリジナル') + '.json', undefined],
    ['POST', '/api/layout?name=' + encodeURIComponent(EXTRA_LAYOUT), EXTRA_LAYOUT],
    ['GET', '/layouts/missing.json', undefined],
  ]);
});
