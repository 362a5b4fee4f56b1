// Moving and resizing in the editor: the grid, the guide lines and the eight handles.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { alignAxis, guideLines, moveTarget, snap } from '../../rxq7counter/web/lib/editor-snap.js';
import { HANDLES, resizeBox } from '../../rxq7counter/web/lib/editor-resize.js';

test('a coordinate snaps to the grid, or to a whole pixel with Alt or a grid of 0 or 1', () => {
  const cases = [
    // value, grid, free, want
    [123, 10, false, 120], [125, 10, false, 130], [-14, 10, false, -10], [123, 10, true, 123],
    [123.4, 0, false, 123], [123.6, 1, false, 124], [17, 8, false, 16], [10.5, 'x', false, 11],
  ];
  for (const [v, g, free, want] of cases) assert.equal(snap(v, g, free), want, JSON.stringify([v, g, free]));
});

test('guides: start, centre and end are tried in that order against the candidates in order', () => {
  const lines = guideLines(1000, [{ x: 300, y: 0, w: 100, h: 50 }], 'x');
  assert.deepEqual(lines, [0, 500, 1000, 300, 400, 350]);
  // The start within reach of the canvas's left wins over the centre near 500.
  assert.deepEqual(alignAxis(4, 992, lines, 6), { pos: 0, line: 0 });
  // Centre 503 of a 100-wide box at 453 aligns to the canvas centre.
  assert.deepEqual(alignAxis(453, 100, lines, 6), { pos: 450, line: 500 });
  // The end meets another widget's left edge.
  assert.deepEqual(alignAxis(197, 100, lines, 6), { pos: 200, line: 300 });
  // Outside the tolerance nothing changes; an odd width centres on a whole pixel.
  assert.deepEqual(alignAxis(140, 100, lines, 6), { pos: 140, line: null });
  assert.equal(alignAxis(450, 101, lines, 6).pos, 450);
});

test('a move snaps to the grid and then to the guides, unless Alt is held', () => {
  const canvas = { width: 1920, height: 1080 };
  const box = { x: 100, y: 100, w: 200, h: 80 };
  const opts = { grid: 10, canvas, others: [], tol: 6 };
  assert.deepEqual(moveTarget(box, 23, 0, { ...opts, free: false }), { x: 120, y: 100, guides: [] });
  assert.deepEqual(moveTarget(box, 23, 0, { ...opts, free: true }), { x: 123, y: 100, guides: [] });
  // Centre 965 lies within 6 px of 960: exactly centred, a vertical guide at 960.
  const t = moveTarget(box, 765, 0, { ...opts, grid: 0, free: false });
  assert.deepEqual(t, { x: 860, y: 100, guides: [{ axis: 'x', at: 960 }] });
  assert.deepEqual(moveTarget(box, 765, 0, { ...opts, grid: 0, free: true }).guides, []);
  // At zoom 0.5 the 6 screen pixels are 12 layout pixels.
  assert.equal(moveTarget(box, 770, 0, { ...opts, grid: 0, free: false, tol: 12 }).x, 860);
  // Another widget's bottom edge pulls the top of the moving one.
  const other = { x: 800, y: 400, w: 100, h: 50 };
  assert.deepEqual(moveTarget(box, 0, 352, { ...opts, grid: 0, others: [other], free: false }).guides, [{ axis: 'y', at: 450 }]);
});

test('resizing: the handle\'s edges follow, Shift keeps the ratio, sides stay at least 8', () => {
  const start = { x: 100, y: 100, w: 200, h: 100 };
  const cases = [
    // handle, dx, dy, options, want
    ['e', 100, 0, { keepRatio: true }, { x: 100, y: 100, w: 300, h: 150 }],
    ['e', 100, 0, {}, { x: 100, y: 100, w: 300, h: 100 }],
    ['s', 0, 50, { keepRatio: true }, { x: 100, y: 100, w: 300, h: 150 }],
    ['nw', -100, -30, { keepRatio: true }, { x: 0, y: 50, w: 300, h: 150 }],
    ['ne', 100, 0, { keepRatio: true }, { x: 100, y: 50, w: 300, h: 150 }],
    ['n', 0, -23, { grid: 10 }, { x: 100, y: 80, w: 200, h: 120 }],
    ['w', 13, 0, { grid: 10, free: true }, { x: 113, y: 100, w: 187, h: 100 }],
    ['se', -195, -97, {}, { x: 97, y: 95, w: 8, h: 8 }],
    ['e', -300, 0, {}, { x: -8, y: 100, w: 8, h: 100 }],
    ['sw', 7, 7, { grid: 10 }, { x: 110, y: 100, w: 190, h: 110 }],
  ];
  for (const [h, dx, dy, o, want] of cases) assert.deepEqual(resizeBox(start, h, dx, dy, o), want, JSON.stringify([h, dx, dy, o]));
  assert.deepEqual(HANDLES, ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w']);
});
