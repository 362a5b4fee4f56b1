// What the editor's mouse and layer list select: hit testing, the rubber band, toggling, and the
// layer list's order and rows.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { bandBox, bandHits, hitTest } from '../../rxq7counter/web/lib/editor-hit.js';
import { bandSelect, keepExisting, pressSelect, selectAll, selectedWidgets } from '../../rxq7counter/web/lib/editor-selection.js';
import { layerOrder, layerRows } from '../../rxq7counter/web/lib/editor-layers.js';

const W = [
  { id: 'a', type: 'box', x: 0, y: 0, w: 100, h: 100, z: 0 },
  { id: 'b', type: 'box', x: 50, y: 50, w: 100, h: 100, z: 0 },
  { id: 'c', type: 'label', x: 80, y: 80, w: 40, h: 40, z: -1, p: { text: 'こんにちは' } },
  { id: 'd', type: 'value', x: 0, y: 0, w: 300, h: 300, z: 5, hidden: true },
  { id: 'e', type: 'tenjo', x: 200, y: 0, w: 50, h: 50, z: 2, m: 3, p: { tenjo: 999 } },
];

test('the topmost visible widget under a point: highest z, then later in the document, edges included', () => {
  const cases = [
    [10, 10, 'a'], [90, 90, 'b'], [100, 100, 'b'], [150, 150, 'b'], [151, 151, null],
    [200, 50, 'e'], [250, 0, 'e'], [280, 280, null],
  ];
  for (const [x, y, want] of cases) assert.equal(hitTest(W, x, y)?.id ?? null, want, `${x},${y}`);
});

test('the rubber band adds the visible widgets it touches to the selection held at its start', () => {
  const band = bandBox(160, 60, 140, 10);
  assert.deepEqual(band, { x: 140, y: 10, w: 20, h: 50 });
  assert.deepEqual(bandHits(W, band), ['b']);
  assert.deepEqual(bandHits(W, bandBox(0, 0, 300, 300)), ['a', 'b', 'c', 'e']);
  assert.deepEqual(bandSelect(['e', 'b'], ['a', 'b']), ['e', 'b', 'a']);
});

test('a press selects alone, keeps a selection it is part of, or toggles with Shift or Ctrl', () => {
  const cases = [
    [[], 'a', false, ['a']], [['a', 'b'], 'c', false, ['c']], [['a', 'b'], 'b', false, ['a', 'b']],
    [['a'], 'b', true, ['a', 'b']], [['a', 'b'], 'a', true, ['b']],
  ];
  for (const [sel, id, toggle, want] of cases) assert.deepEqual(pressSelect(sel, id, toggle), want, JSON.stringify([sel, id, toggle]));
  assert.deepEqual(selectAll(W), ['a', 'b', 'c', 'd', 'e'], 'hidden widgets too');
  assert.deepEqual(keepExisting(['x', 'c', 'a'], W), ['c', 'a']);
  assert.deepEqual(selectedWidgets(['e', 'a'], W).map((w) => w.id), ['e', 'a'], 'in selection order');
});

test('the layer list: topmost first, labels, machine, hidden and selected rows', () => {
  assert.deepEqual(layerOrder(W).map((w) => w.id), ['d', 'e', 'b', 'a', 'c']);
  const rows = layerRows(W, ['b']);
  assert.deepEqual(rows.map((r) => [r.id, r.icon, r.label, r.hidden, r.selected]), [
    ['d', '123', 'GAME COUNT (ボーナス後G)', true, false],
    ['e', '⛰', '天井 999G [3台目]', false, false],
    ['b', '▭', '枠・パネル', false, true],
    ['a', '▭', '枠・パネル', false, false],
    ['c', 'A', 'こんにちは', false, false],
  ]);
  assert.deepEqual(layerRows([], []), []);
});
