// The stage's motion choices: entrances animate only transform and opacity and, but for a fade,
// never dim the word below MIN_OPACITY; a count ends on its value; small changes and the layout
// or address switch still everything.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  COUNT_FRAME_MS, countsChange, countSteps, countValue, ENTRANCES, entranceFrames, glowPulses, MIN_OPACITY, motionOn,
  STEP_EM, stepAt, stripFrames,
} from '../../rxq7counter/web/lib/motion.js';

test('entrances move only transform and opacity; only a fade starts transparent', () => {
  for (const [kind] of ENTRANCES) {
    const frames = entranceFrames(kind);
    if (kind === 'none') {
      assert.equal(frames, null);
      continue;
    }
    const keys = new Set(frames.flatMap((f) => Object.keys(f)).filter((k) => k !== 'offset'));
    assert.ok([...keys].every((k) => k === 'transform' || k === 'opacity'), kind);
    const low = Math.min(...frames.map((f) => f.opacity ?? 1));
    assert.ok(kind === 'fade' ? low === 0 : low >= MIN_OPACITY, `${kind}: ${low}`);
  }
  assert.equal(entranceFrames('toString'), null);
  assert.equal(glowPulses(0), null);
  assert.equal(glowPulses(99).iterations, 6, 'pulses are few, never endless');
});

test('a count passes between the values and ends on the new one', () => {
  const cases = [
    // from, to, elapsed, ms, want
    [100, 400, 0, 400, 100], [100, 400, 200, 400, 363], [100, 400, 399, 400, 400], [100, 400, 400, 400, 400],
    [100, 400, 9999, 400, 400], [-62, 238, 100, 400, 111], [5, -5, 400, 0, -5],
  ];
  for (const [from, to, t, ms, want] of cases) assert.equal(countValue(from, to, t, ms), want, `${from}→${to} at ${t}/${ms}`);
});

test('a counting strip holds one value per frame at most, each between the two, and ends on the new one', () => {
  const cases = [
    // from, to, ms
    [100, 400, 400], [-62, 238, 400], [996, 1000, 400], [1000, 996, 250], [5, 50000, 400], [10, 90, 30], [7, 3, 1],
  ];
  for (const [from, to, ms] of cases) {
    const name = `${from}→${to} over ${ms} ms`;
    const steps = countSteps(from, to, ms);
    const values = steps.map((s) => s.value);
    assert.equal(values[0], from, name);
    assert.equal(values[values.length - 1], to, name);
    assert.ok(steps.length <= Math.ceil(ms / COUNT_FRAME_MS) + 1, `${name}: ${steps.length} steps`);
    for (let k = 1; k < steps.length; k++) {
      assert.ok(steps[k].at > steps[k - 1].at && steps[k].at <= 1, `${name}: step ${k} at ${steps[k].at}`);
      assert.ok((values[k] - values[k - 1]) * (to - from) > 0, `${name}: ${values[k - 1]} then ${values[k]}`);
    }
    assert.equal(stepAt(steps, 0), from, name);
    assert.equal(stepAt(steps, 1), to, name);
    // Each frame shows the count's value at that frame's start.
    const n = Math.ceil(ms / COUNT_FRAME_MS);
    for (let k = 0; k < n; k++) assert.equal(stepAt(steps, k / n), countValue(from, to, (k * ms) / n, ms), `${name}: frame ${k}`);

    // The strip: from the first line to the last, stepwise, by its transform only.
    const frames = stripFrames(steps);
    assert.equal(frames[0].offset, 0, name);
    assert.equal(frames[frames.length - 1].offset, 1, name);
    assert.equal(frames[frames.length - 1].transform, `translateY(${-(steps.length - 1) * STEP_EM}em)`, name);
    for (const f of frames) {
      assert.deepEqual(Object.keys(f).filter((k) => k !== 'offset' && k !== 'easing'), ['transform'], name);
      assert.match(f.easing, /^steps\(1, end\)$/, name);
    }
    for (let k = 1; k < frames.length; k++) assert.ok(frames[k].offset >= frames[k - 1].offset, name);
  }
});

test('a game or a bet shows at once; a payout counts', () => {
  const cases = [[100, 101, false], [-59, -62, false], [0, 4, true], [238, 20, true], [1.5, 9, false], [undefined, 9, false]];
  for (const [from, to, want] of cases) assert.equal(countsChange(from, to), want, `${from}→${to}`);
});

test('motion is on unless the layout says false or the address says motion=0', () => {
  const cases = [[{}, true, true], [{ motion: false }, true, false], [{ motion: true }, false, false], [null, true, true], [{ motion: 0 }, true, true]];
  for (const [layout, view, want] of cases) assert.equal(motionOn(layout, view), want, JSON.stringify([layout, view]));
});
