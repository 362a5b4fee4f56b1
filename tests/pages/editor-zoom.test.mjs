// The editor canvas's fitted zoom and grid spacing.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { fitZoom, gridSpacing } from '../../rxq7counter/web/lib/editor-zoom.js';

test('fitting keeps 60 px of margin, takes the tighter side and never goes below 0.1', () => {
  const cases = [
    [1020, 600, 1920, 1080, 0.5], [2000, 600, 1920, 1080, 540 / 1080], [400, 2000, 1080, 1920, 340 / 1080],
    [100, 100, 16384, 16384, 0.1], [50, 50, 800, 500, 0.1], [1060, 560, 0, 'x', 500],
  ];
  for (const [aw, ah, w, h, want] of cases) assert.equal(fitZoom(aw, ah, w, h), want, JSON.stringify([aw, ah, w, h]));
});

test('grid lines every 5 grid units, only when switched on, from a grid of 4 and 5 screen pixels a step', () => {
  const cases = [
    [10, 1, true, 50], [10, 0.5, true, 25], [10, 0.25, true, 0], [20, 0.25, true, 25], [3, 2, true, 0],
    [4, 1.25, true, 25], [10, 1, false, 0], [0, 1, true, 0], ['x', 1, true, 0],
  ];
  for (const [g, z, on, want] of cases) assert.equal(gridSpacing(g, z, on), want, JSON.stringify([g, z, on]));
});
