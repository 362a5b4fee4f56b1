// Arranging and making widgets in the editor: stacking order, alignment, equal spacing and sizes,
// new widgets from the palette, copies for paste and duplicate, typed boxes.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { align, bringToFront, distribute, sameSize, sendToBack } from '../../rxq7counter/web/lib/editor-arrange.js';
import { copiesOf, moveBy, newWidget, typedBox } from '../../rxq7counter/web/lib/editor-edits.js';

const boxes = (...list) => list.map(([x, y, w, h], i) => ({ id: 'w' + i, x, y, w, h, z: 0 }));
const pos = (ws) => ws.map((w) => [w.x, w.y, w.w, w.h]);
const CANVAS = { width: 1000, height: 600 };

test('front and back: the highest z + 1 or the lowest − 1 for every selected widget', () => {
  const all = boxes([0, 0, 1, 1], [0, 0, 1, 1], [0, 0, 1, 1]);
  all[0].z = 4;
  all[1].z = -2;
  assert.equal(bringToFront(all, [all[1], all[2]]), true);
  assert.deepEqual(all.map((w) => w.z), [4, 5, 5]);
  assert.equal(sendToBack(all, [all[0]]), true);
  assert.deepEqual(all.map((w) => w.z), [4, 5, 5].map((z, i) => (i === 0 ? 3 : z)));
  assert.equal(bringToFront(all, []), false);
});

test('alignment: one widget to the canvas, several to their bounding box', () => {
  const cases = [
    // boxes, how, want
    [[[10, 20, 100, 50]], 'left', [[0, 20, 100, 50]]],
    [[[10, 20, 100, 50]], 'right', [[900, 20, 100, 50]]],
    [[[10, 20, 101, 51]], 'hcenter', [[450, 20, 101, 51]]],
    [[[10, 20, 100, 51]], 'vcenter', [[10, 275, 100, 51]]],
    [[[10, 20, 100, 50], [200, 100, 50, 50]], 'left', [[10, 20, 100, 50], [10, 100, 50, 50]]],
    [[[10, 20, 100, 50], [200, 100, 50, 50]], 'right', [[150, 20, 100, 50], [200, 100, 50, 50]]],
    [[[10, 20, 100, 50], [200, 100, 50, 50]], 'hcenter', [[80, 20, 100, 50], [105, 100, 50, 50]]],
    [[[10, 20, 100, 50], [200, 100, 50, 50]], 'top', [[10, 20, 100, 50], [200, 20, 50, 50]]],
    [[[10, 20, 100, 50], [200, 100, 50, 50]], 'bottom', [[10, 100, 100, 50], [200, 100, 50, 50]]],
  ];
  for (const [list, how, want] of cases) {
    const ws = boxes(...list);
    align(ws, how, CANVAS);
    assert.deepEqual(pos(ws), want, JSON.stringify([list, how]));
  }
});

test('equal spacing needs three widgets: the outermost stay, the gaps become equal', () => {
  const two = boxes([0, 0, 10, 10], [50, 0, 10, 10]);
  assert.equal(distribute(two, 'x'), false);
  assert.deepEqual(pos(two), [[0, 0, 10, 10], [50, 0, 10, 10]]);
  // In document order b, c, a; sorted by x: a (0), c (30), b (100). Gaps become (120 − 70) ÷ 2 = 25.
  const three = boxes([100, 0, 20, 10], [30, 0, 30, 10], [0, 0, 20, 10]);
  assert.equal(distribute(three, 'x'), true);
  assert.deepEqual(pos(three), [[100, 0, 20, 10], [45, 0, 30, 10], [0, 0, 20, 10]]);
  const four = boxes([0, 0, 5, 10], [0, 7, 5, 10], [0, 8, 5, 10], [0, 100, 5, 11]);
  distribute(four, 'y');
  assert.deepEqual(four.map((w) => w.y), [0, 33, 67, 100]);
});

test('equal sizes take the first selected widget\'s width or height', () => {
  const ws = boxes([0, 0, 30, 40], [0, 0, 10, 10], [0, 0, 20, 20]);
  assert.equal(sameSize(ws, 'w'), true);
  assert.deepEqual(pos(ws), [[0, 0, 30, 40], [0, 0, 30, 10], [0, 0, 30, 20]]);
  sameSize([ws[2], ws[0]], 'h');
  assert.deepEqual(ws.map((w) => w.h), [20, 10, 20]);
});

test('a new widget: default size, centred on the point, snapped, inside the canvas, initial properties', () => {
  const L = { width: 1920, height: 1080, grid: 10, bg: 'transparent', widgets: [{ id: 'wtaken0' }] };
  const cases = [
    ['value', 963, 544, [860, 500, 200, 80]],
    ['graph', 10, 10, [0, 0, 640, 320]],
    ['payout', 1915, 1075, [1680, 630, 240, 450]],
    ['meter', 500, 500, [400, 450, 200, 100]],
  ];
  for (const [type, cx, cy, want] of cases) {
    const w = newWidget(L, type, cx, cy);
    assert.deepEqual([w.x, w.y, w.w, w.h], want, type);
    assert.deepEqual([w.type, w.z, w.m], [type, 0, 0]);
    assert.match(w.id, /^w[0-9a-z]{6}$/);
  }
  assert.equal(newWidget(L, 'graph', 0, 0).p.plotBg, 'rgba(0,0,0,0.35)');
  assert.equal(newWidget({ ...L, bg: '#202020' }, 'graph', 0, 0).p.plotBg, undefined);
  assert.equal(newWidget(L, 'value', 0, 0).p.ghost, true);
  assert.equal(newWidget(L, 'tenjo', 0, 0).p.tagBg, '#2ed3fc');
});

test('copies are deep, with new unique ids, moved by the offset', () => {
  const L = { widgets: [{ id: 'a', type: 'box', x: 10, y: 20, w: 5, h: 5, p: { bg: '#fff', list: [1] } }] };
  const [c] = copiesOf(L, L.widgets, 16);
  assert.notEqual(c.id, 'a');
  assert.deepEqual([c.x, c.y, c.p], [26, 36, { bg: '#fff', list: [1] }]);
  c.p.list.push(2);
  assert.deepEqual(L.widgets[0].p.list, [1], 'deep copy');
  const two = copiesOf(L, [L.widgets[0], L.widgets[0]], 20);
  assert.notEqual(two[0].id, two[1].id);
});

test('arrow moves are whole pixels without snapping or clamping; typed boxes are rounded', () => {
  const ws = boxes([3, 0, 10, 10]);
  moveBy(ws, -10, 1);
  assert.deepEqual(pos(ws), [[-7, 1, 10, 10]]);
  const cases = [['w', '5', 8], ['h', '', 8], ['x', '', 0], ['x', '12.6', 13], ['y', '-4', -4], ['w', 'abc', 8], ['w', '300', 300]];
  for (const [k, text, want] of cases) assert.equal(typedBox(k, text), want, JSON.stringify([k, text]));
});
