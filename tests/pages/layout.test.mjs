// The layout document: normalisation of what files hold, widget ids, property resolution.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  initialProps, layoutText, normalizeLayout, propDefault, uid, widgetMachine, widgetProps,
} from '../../rxq7counter/web/lib/layout.js';
import { BASE_DEF } from '../../rxq7counter/web/lib/widget-props.js';

const header = (d) => [d.version, d.name, d.width, d.height, d.bg, d.machine, d.grid, d.widgets.length];

test('missing or unusable document keys take their defaults', () => {
  const cases = [
    ['nothing', undefined, undefined, [1, '新しいレイアウト', 1920, 1080, 'transparent', 1, 10, 0]],
    ['not an object', [1, 2], undefined, [1, '新しいレイアウト', 1920, 1080, 'transparent', 1, 10, 0]],
    ['opened under a name', { name: 'other' }, 'OBS_下部バー', [1, 'OBS_下部バー', 1920, 1080, 'transparent', 1, 10, 0]],
    ['its own name', { name: '縦' }, '', [1, '縦', 1920, 1080, 'transparent', 1, 10, 0]],
    ['kept as stored', { version: 7, width: 420, height: '1080', bg: '#202020', machine: 3, grid: 0, widgets: [] }, 'a', [1, 'a', 420, 1080, '#202020', 3, 0, 0]],
    ['wrong types', { width: 'wide', height: -5, bg: 5, machine: 9, grid: -1, widgets: {} }, 'a', [1, 'a', 1920, 1080, 'transparent', 1, 10, 0]],
    ['machine as a fraction', { machine: 2.5, grid: 2.4 }, 'a', [1, 'a', 1920, 1080, 'transparent', 1, 2, 0]],
  ];
  for (const [what, doc, name, want] of cases) assert.deepEqual(header(normalizeLayout(doc, name)), want, what);
});

test('widgets: defaults, dropped junk, unknown keys kept, input untouched', () => {
  const doc = {
    extra: { keep: true },
    widgets: [
      { id: 'a', type: 'value', x: '10', y: 20.4, w: 200, h: 0, z: 'top', m: 7, hidden: 'yes', p: { field: 'diff', future: 1 }, note: 'x' },
      { id: 'b', type: 'nothing' },
      null, 5, 'label', [],
      { id: 'c', type: 'box', hidden: true, p: [1, 2], m: 2 },
    ],
  };
  const copy = structuredClone(doc);
  const out = normalizeLayout(doc, 'L');
  assert.deepEqual(doc, copy, 'the input is not changed');
  assert.deepEqual(out.widgets, [
    { id: 'a', type: 'value', x: 10, y: 20, w: 200, h: 100, z: 0, m: 0, p: { field: 'diff', future: 1 }, note: 'x' },
    { id: 'c', type: 'box', x: 0, y: 0, w: 100, h: 100, z: 0, m: 2, hidden: true, p: {} },
  ]);
  assert.deepEqual(out.extra, { keep: true });
  assert.deepEqual(Object.keys(out), ['version', 'name', 'width', 'height', 'bg', 'machine', 'grid', 'widgets', 'extra']);
});

test('missing and duplicate ids are replaced by distinct new ones', () => {
  const out = normalizeLayout({
    widgets: [{ id: 'w1', type: 'box' }, { id: 'w1', type: 'label' }, { type: 'box' }, { id: 5, type: 'box' }, { id: '', type: 'box' }, { id: 'w1', type: 'box' }],
  });
  const ids = out.widgets.map((w) => w.id);
  assert.equal(ids[0], 'w1');
  assert.equal(new Set(ids).size, 6);
  for (const id of ids.slice(1)) assert.match(id, /^w[0-9a-z]{6}$/);
});

test('new ids avoid the taken ones', () => {
  let n = 0;
  const seq = [0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5];
  const random = () => seq[n++ % seq.length];
  assert.equal(uid(new Set(['w000000']), random), 'wiiiiii');
  assert.match(uid(), /^w[0-9a-z]{6}$/);
});

test('effective properties: base, then type defaults, then the widget\'s own', () => {
  const p = widgetProps({ type: 'value', p: { color: '#123456', future: 3 } });
  assert.equal(p.color, '#123456');
  assert.equal(p.font, 'DSEG7', 'type default over the base');
  assert.equal(p.opacity, 1, 'base default');
  assert.equal(p.future, 3, 'unknown keys pass through');
  const t = widgetProps({ type: 'tenjo', p: {} });
  assert.equal(t.title, '天井まで');
  assert.equal(t.tag, '天井');
  assert.equal(t.borderColor, '#2ed3fc', 'the type over the stat-box defaults');
  assert.equal(widgetProps({ type: 'rendiff' }).tag, '連チャン中の差枚');
  assert.equal(widgetProps({ type: 'slumpinfo' }).ghost, false);
  assert.deepEqual(widgetProps({ type: 'zzz', p: 'bad' }), BASE_DEF);
  assert.deepEqual(widgetProps(null), BASE_DEF);
  assert.equal(widgetProps({ type: 'box' }).ctBg, undefined, 'ctBg has no default');
  assert.equal(propDefault('status', 'bigColor'), '#ff3030');
  assert.equal(propDefault('label', 'bigColor'), '');
  assert.equal(propDefault('label', 'nothing'), undefined);
});

test('the machine a widget shows', () => {
  assert.equal(widgetMachine({ m: 3 }, 2, { machine: 4 }), 3);
  assert.equal(widgetMachine({ m: 0 }, 2, { machine: 4 }), 2);
  assert.equal(widgetMachine({ m: 0 }, 0, { machine: 4 }), 4);
  assert.equal(widgetMachine({}, undefined, {}), 1);
  assert.equal(widgetMachine({ m: 9 }, 'x', { machine: 0 }), 1);
});

test('a layout is stored indented by one space and reads back the same', () => {
  const doc = normalizeLayout({ name: 'a', widgets: [{ id: 'w1', type: 'label', p: { text: '行1\n{name}' } }] });
  const text = layoutText(doc);
  assert.match(text, /^\{\n "version": 1,\n "name": "a",/);
  assert.deepEqual(normalizeLayout(JSON.parse(text)), doc);
});

test('a hostile document cannot reach the prototype of what normalisation returns', () => {
  const doc = JSON.parse('{"__proto__": {"polluted": 1}, "widgets": [{"type": "box", "__proto__": {"x": 5}, "p": {"__proto__": {"bg": "red"}}}]}');
  const out = normalizeLayout(doc);
  assert.equal(Object.getPrototypeOf(out), Object.prototype);
  assert.equal(out.polluted, undefined);
  assert.equal(Object.getPrototypeOf(out.widgets[0]), Object.prototype);
  assert.equal(out.widgets[0].x, 0);
  assert.equal(widgetProps(out.widgets[0]).bg, 'rgba(0,0,0,0.5)');
  assert.equal({}.polluted, undefined);
});

test('what a newly added widget starts with', () => {
  assert.equal(initialProps('graph', { bg: 'transparent' }).plotBg, 'rgba(0,0,0,0.35)');
  assert.deepEqual(initialProps('graph', { bg: '#202020' }), {});
  assert.deepEqual(initialProps('value', { bg: '#202020' }), { ghost: true, ghostColor: 'rgba(255,255,255,0.08)' });
  const t = initialProps('tenjo', {});
  assert.equal(t.tag, '天井');
  assert.equal(t.bg, 'rgba(7,8,13,0.82)');
  t.tag = 'x';
  assert.equal(initialProps('tenjo', {}).tag, '天井', 'a copy, not the defaults themselves');
  assert.deepEqual(initialProps('box', {}), {});
});

test('sizes stay positive and ids stay well formed whatever the random source gives', () => {
  const out = normalizeLayout({ widgets: [{ type: 'box', w: 0.3, h: '0.4' }] });
  assert.deepEqual([out.widgets[0].w, out.widgets[0].h], [1, 1]);
  for (const bad of [() => 1, () => NaN, () => -0.5]) assert.match(uid(undefined, bad), /^w[0-9a-z]{6}$/);
});
