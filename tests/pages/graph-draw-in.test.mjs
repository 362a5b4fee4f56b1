// When the slump graph draws its newest segment in, and the box that segment is drawn in.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { drawInPlays, drawInState, segmentBox } from '../../rxq7counter/web/lib/graph-draw-in.js';

const at = (points, origin = 'e1 m1', shape = 'slump 400x200') => drawInState(origin, shape, points);

test('a new point plays the draw-in only when it extends the line drawn before', () => {
  const cases = [
    ['one more point', at(5), at(6), true, true],
    ['several more points at once', at(5), at(9), true, true],
    ['the second point: the first segment', at(1), at(2), true, true],
    ['the first drawing', null, at(6), true, false],
    ['no point before', at(0), at(1), true, false],
    ['the same points again', at(6), at(6), true, false],
    ['fewer points (an undo)', at(6), at(5), true, false],
    ['another epoch (load, reset, undo)', at(5, 'e1 m1'), at(6, 'e2 m1'), true, false],
    ['another machine', at(5, 'e1 m1'), at(6, 'e1 m2'), true, false],
    ['another size or mode', at(5, 'e1 m1', 'slump 400x200'), at(6, 'e1 m1', 'slump 500x200'), true, false],
    ['motion off', at(5), at(6), false, false],
  ];
  for (const [name, was, now, motion, plays] of cases) assert.equal(drawInPlays(was, now, motion), plays, name);
});

test('the segment box covers the stroke and stays inside the plot', () => {
  const r = { x: 10, y: 10, w: 100, h: 50 };
  assert.deepEqual(segmentBox(20, 30, 40, 20, 2, r), { x: 18, y: 18, w: 24, h: 14 });
  assert.deepEqual(segmentBox(100, 55, 130, 70, 2, r), { x: 98, y: 53, w: 12, h: 7 }, 'cut at the plot edge');
  assert.equal(segmentBox(200, 30, 220, 30, 2, r), null, 'outside the plot');
});
