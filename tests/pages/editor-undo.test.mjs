// Undo and redo of the editor: structural edits always make a step, continuous edits join the
// previous edit (of any kind) within 900 ms, at most 150 steps are kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { UndoHistory } from '../../rxq7counter/web/lib/editor-undo.js';

// Runs edits [time, continuous] on a counter state and gives the states undo walks back through.
function undoWalk(edits, opts) {
  const h = new UndoHistory(opts);
  let state = 0;
  for (const [t, continuous] of edits) {
    h.edit(String(state), t, continuous);
    state++;
  }
  const seen = [];
  for (let s = h.undo(String(state)); s !== null; s = h.undo(s)) seen.push(Number(s));
  return seen;
}

test('continuous edits within 900 ms of the previous edit undo in one step', () => {
  const cases = [
    ['ten quick changes', Array.from({ length: 10 }, (_, i) => [i * 100, true]), [0]],
    ['ten slow changes', Array.from({ length: 10 }, (_, i) => [i * 1000, true]), [9, 8, 7, 6, 5, 4, 3, 2, 1, 0]],
    ['exactly 900 ms joins, 901 does not', [[0, true], [900, true], [1801, true]], [2, 0]],
    ['the gap runs from the previous edit, not the first of the burst', [[0, true], [800, true], [1600, true], [2400, true]], [0]],
    ['a structural edit always makes a step', [[0, true], [100, false], [200, false]], [2, 1, 0]],
    ['a continuous edit right after a structural one joins it', [[0, false], [300, true], [2000, true]], [2, 0]],
  ];
  for (const [what, edits, want] of cases) assert.deepEqual(undoWalk(edits), want, what);
});

test('at most 150 steps are kept, the oldest dropped', () => {
  const edits = Array.from({ length: 151 }, (_, i) => [i, false]);
  const seen = undoWalk(edits);
  assert.equal(seen.length, 150);
  assert.deepEqual([seen[0], seen[149]], [150, 1]);
});

test('undo and redo trade the current state; a new edit clears redo', () => {
  const h = new UndoHistory();
  h.edit('A', 0, false);
  h.edit('B', 5000, false);
  assert.equal(h.undo('C'), 'B');
  assert.equal(h.undo('B'), 'A');
  assert.equal(h.undo('A'), null);
  assert.equal(h.redo('A'), 'B');
  assert.equal(h.redo('B'), 'C');
  assert.equal(h.redo('C'), null);
  assert.equal(h.undo('C'), 'B');
  // After an undo the next continuous edit is a step of its own, however soon it comes.
  assert.equal(h.edit('B', 5001, true), true);
  assert.equal(h.canRedo, false);
  h.clear();
  assert.equal(h.canUndo, false);
});
