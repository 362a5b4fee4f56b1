// The graph widget's numbers: nice steps, the slump graph's ranges, grid and labels, thinning of
// long point lists, the bars of the gap modes, the distributions and the bar axis.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  barAxis, barScale, graphMode, graphPictureKey, labelEvery, lineKey, markClass, markedClasses, MAX_SLOTS, MAX_TICKS, niceStep, plotArea, redrawGap,
  slumpScale, slumpX, slumpXTicks, slumpY, thinIndices, xLabelRoom,
} from '../../rxq7counter/web/lib/graph-scale.js';
import { GRAPH_MODES } from '../../rxq7counter/web/lib/graph-modes.js';

test('a nice step is 1, 2, 2.5, 5 or 10 times a power of ten, not below the span share', () => {
  for (const [span, parts, want] of [
    [1000, 4, 250], [1500, 4, 500], [2400, 4, 1000], [100, 4, 25], [7, 4, 2], [3000, 2.2, 2000],
    [1000, 2.2, 500], [1, 4, 0.25], [0, 4, 1], [800, 0, 1000], [50000, 2.2, 25000],
  ]) assert.equal(niceStep(span, parts), want, `${span} in ${parts}`);
});

test('the X range rounds the last game up with an 8 % margin, at least 1000', () => {
  for (const [maxG, xMax, want] of [
    [0, 0, 1000], [925, 0, 1000], [926, 0, 1500], [1000, 0, 1500], [20000, 0, 22000], [50000, 0, 54000],
    [1000, 3000, 3000], [1000, -5, 1500], [0, 1e300, 1e9], [1e300, 0, Math.ceil(1e9 * 1.08 / 500) * 500],
  ]) assert.equal(slumpX(maxG, xMax), want, `${maxG} / ${xMax}`);
});

test('the Y range holds the extremes with a margin and one step either side of zero', () => {
  for (const [lo, hi, yMin, yMax, want] of [
    [0, 0, 0, 0, [-250, 250]],
    [-1800, 600, 0, 0, [-3000, 1000]],
    [-200, 2300, 0, 0, [-1000, 3000]],
    [-500, 100, 0, 0, [-750, 250]],
    [0, 0, -500, 500, [-500, 500]],
    [-9000, 9000, 500, 500, [-15000, 15000]],
    [0, 0, -1e300, 1e300, [-1e9, 1e9]],
  ]) assert.deepEqual(slumpY(lo, hi, yMin, yMax), want, `${lo}..${hi} ${yMin}/${yMax}`);
});

test('the slump grid: Y labels every step in four parts, X labels on 3 to 6 round steps without 0', () => {
  const pts = [{ g: 0, d: 0 }, { g: 400, d: -1800 }, { g: 900, d: 600 }, { g: 1000, d: 200 }];
  const s = slumpScale(pts, {});
  assert.deepEqual([s.x, s.y, s.yStep, s.xStep], [1500, [-3000, 1000], 1000, 250]);
  assert.deepEqual(s.yLabels, ['-3000', '-2000', '-1000', '0', '1000']);
  assert.deepEqual(s.xLabels, ['250G', '500G', '750G', '1000G', '1250G', '1500G']);
  const fixed = slumpScale(pts, { xMax: 8000, yMin: -2000, yMax: 2000 });
  assert.deepEqual([fixed.xLabels, fixed.yLabels], [['2000G', '4000G', '6000G', '8000G'], ['-2000', '-1000', '0', '1000', '2000']]);
});

test('the slump graph labels 3 to 6 X lines on round steps at any day length and width', () => {
  const ROUND = new Set([1, 2, 2.5, 5]);
  for (const games of [0, 1, 999, 1000, 1500, 6000, 7777, 20000, 50000, 123456, 1e6]) {
    for (const most of [0, 3, 4, 5, 6, 99]) {
      const s = slumpXTicks(slumpX(games, 0), most);
      const n = s.xTicks.length;
      const labelled = s.xLabels.length;
      // Round steps at most double, so a room for 3 may still take 4 labels.
      const cap = Math.max(3, Math.min(6, most));
      assert.ok(labelled >= 3 && labelled <= Math.max(cap, 4), `${games} G, room for ${most}: ${s.xLabels}`);
      const lead = s.xStep / 10 ** Math.floor(Math.log10(s.xStep));
      assert.ok(ROUND.has(Math.round(lead * 10) / 10), `${games} G: step ${s.xStep}`);
      assert.ok(s.xTicks.every((v, i) => v === s.xStep * (i + 1)) && s.xTicks[n - 1] <= slumpX(games, 0));
      // Labels on evenly spaced lines, the last line always labelled.
      const gaps = new Set(s.xLabelled.slice(1).map((v, i) => v - s.xLabelled[i]));
      assert.ok(gaps.size === 1 && s.xLabelled[labelled - 1] === s.xTicks[n - 1], `${games} G: ${s.xLabels}`);
      assert.deepEqual(s.xLabels, s.xLabelled.map((v) => v + 'G'));
    }
  }
  // The day lengths a streamer sees: 1,000, 6,000 and 50,000 games with room for five labels.
  const at = (games) => slumpXTicks(slumpX(games, 0), 5).xLabels;
  assert.deepEqual(at(1000), ['500G', '1000G', '1500G']);
  assert.deepEqual(at(6000), ['2000G', '4000G', '6000G']);
  assert.deepEqual(at(50000), ['10000G', '20000G', '30000G', '40000G', '50000G']);
  assert.deepEqual(slumpXTicks(slumpX(50000, 0), 3).xLabels, ['10000G', '30000G', '50000G'], 'every second line labelled');
  assert.equal(xLabelRoom(400, 60, 20), 5);
});

test('hostile axis values give few grid lines', () => {
  for (const p of [{ yMin: 1e17, yMax: 1e17 + 64 }, { yMin: -1e9, yMax: 1e9, xMax: 1e9 }, { xMax: 1e-300 }, { yMin: 0.1, yMax: 0.2 }]) {
    const s = slumpScale([{ g: 5, d: 5 }], p);
    assert.ok(s.yTicks.length >= 1 && s.yTicks.length <= MAX_TICKS, JSON.stringify(p));
    assert.ok(s.xTicks.length <= MAX_TICKS, JSON.stringify(p));
  }
});

test('margins make room for the labels; the plot is at least 10 × 10', () => {
  assert.deepEqual(plotArea(500, 300, true, 20, 50), { x: 62, y: 12, w: 426, h: 258 });
  assert.deepEqual(plotArea(500, 300, false, 20, 50), { x: 2, y: 2, w: 496, h: 296 });
  assert.deepEqual(plotArea(20, 20, true, 20, 50), { x: 62, y: 12, w: 10, h: 10 });
});

test('dense point lists are thinned, keeping the last point and the bonus edges', () => {
  const pts = (n, k = {}) => Array.from({ length: n }, (_, i) => ({ g: i, d: i, k: k[i] || 0 }));
  assert.equal(thinIndices(pts(60), 10).length, 60, 'up to six points a pixel: all');
  const thin = thinIndices(pts(1000), 10);
  assert.equal(thin.length, 32, 'every 33rd and the last');
  assert.deepEqual(thin.slice(0, 3), [0, 33, 66]);
  assert.equal(thin[thin.length - 1], 999);
  const withBonus = thinIndices(pts(1000, { 500: 1, 501: 1 }), 10);
  for (const i of [499, 500, 501]) assert.ok(withBonus.includes(i), `${i} kept`);
  assert.ok(thinIndices(pts(50000), 400).length <= 1300);
});

const H = [
  { type: 'BIG', g: 120, totalG: 120 }, { type: 'REG', g: 30, totalG: 150 }, { type: 'CT', g: 40, totalG: 190 },
  { type: 'BIG', g: 300, totalG: 450 },
];
const R = { stats: {}, history: H };

test('gap modes: one bar per bonus, running numbers, at least twenty slots', () => {
  const gap = barScale(R, 'bonusGap', {});
  assert.deepEqual(gap.bars.slice(0, 3).map((b) => [b.value, b.stack[0].color]), [[120, 'big'], [30, 'reg'], [300, 'big']]);
  assert.deepEqual([gap.slots, gap.labels.slice(0, 4), gap.bars[3].value], [20, ['1', '2', '3', ''], null]);
  assert.deepEqual([gap.axis.step, gap.axis.max], [100, 400]);
  const big = barScale(R, 'bigGap', {});
  assert.deepEqual(big.bars.slice(0, 2).map((b) => b.value), [120, 330]);
  const many = { history: Array.from({ length: 8 }, (_, i) => ({ type: 'BIG', g: 10 * (i + 1), totalG: 100 * (i + 1) })) };
  const last5 = barScale(many, 'bonusGap', { maxBars: 5 });
  assert.deepEqual([last5.slots, last5.labels, last5.bars.map((b) => b.value)], [5, ['4', '5', '6', '7', '8'], [40, 50, 60, 70, 80]]);
  assert.equal(barScale(many, 'bonusGap', { maxBars: 1e12 }).slots, 20, 'a hostile count is bounded by the list');
  assert.ok(barScale({ history: [] }, 'bonusGap', { maxBars: 1e12 }).slots <= MAX_SLOTS);
});

test('distributions: buckets of the chosen gaps, stacked BIG, REG, CT', () => {
  for (const [mode, p, slots, filled] of [
    ['dist', {}, 8, { 0: 'reg:1', 1: 'big:1', 3: 'big:1' }],
    ['bigDist', {}, 8, { 1: 'big:1', 3: 'big:1' }],
    ['regDist', {}, 8, { 1: 'reg:1' }],
    ['ctDist', {}, 8, { 0: 'ct:1' }],
    ['dist', { bucket: 10 }, 30, { 3: 'reg:1', 12: 'big:1', 29: 'big:1' }],
    ['dist', { bucket: 1 }, 30, { 3: 'reg:1', 12: 'big:1', 29: 'big:1' }],
  ]) {
    const d = barScale(R, mode, p);
    const got = {};
    d.bars.forEach((b, i) => { if (b.value) got[i] = b.stack.map((s) => s.color + ':' + s.value).join(' '); });
    assert.deepEqual([d.slots, got], [slots, filled], `${mode} ${JSON.stringify(p)}`);
  }
  assert.deepEqual(barScale(R, 'dist', {}).labels, ['0', '100', '200', '300', '400', '500', '600', '700']);
  const mixed = barScale({ history: [{ type: 'BIG', g: 10 }, { type: 'REG', g: 20 }, { type: 'BIG', g: 30 }] }, 'dist', {});
  assert.deepEqual(mixed.bars[0].stack.map((s) => s.color + ':' + s.value), ['big:2', 'reg:1']);
});

test('the bar axis: steps of at least one for counts, steps of at least 25 for games', () => {
  for (const [values, dist, want] of [
    [[], true, [1, 1, 2]], [[3], true, [3, 1, 4]], [[9], true, [9, 2.5, 10]], [[40], true, [40, 10, 50]],
    [[40], false, [40, 25, 50]], [[300], false, [300, 100, 400]], [[1234], false, [1234, 500, 1500]],
  ]) {
    const a = barAxis(values.map((v) => ({ value: v })), dist);
    assert.deepEqual([a.top, a.step, a.max], want, `${values} ${dist}`);
  }
});

test('slot labels thin out when they would crowd; the mode falls back to slump', () => {
  assert.deepEqual([labelEvery(20, 26, 400), labelEvery(8, 10, 800), labelEvery(60, 26, 100)], [3, 1, 35]);
  assert.deepEqual([graphMode('bigGap', 'dist', GRAPH_MODES), graphMode('', 'dist', GRAPH_MODES), graphMode('x', 'y', GRAPH_MODES)], ['bigGap', 'dist', 'slump']);
  assert.deepEqual([redrawGap(20000), redrawGap(20001)], [120, 1000]);
});

test('payout marks: the marked classes with their colours, payouts of 16 and more in class 16', () => {
  const mark = Array(17).fill(false);
  mark[3] = true;
  mark[16] = true;
  const markColor = Array(17).fill('#888888');
  markColor[3] = '#3366ff';
  const marks = markedClasses({ mark, markColor });
  assert.deepEqual([...marks], [[3, '#3366ff'], [16, '#888888']]);
  assert.deepEqual([{ p: 0 }, { p: 3 }, { p: 15 }, { p: 40 }, { p: 'x' }, null].map(markClass), [-1, 3, 15, 16, -1, -1]);
  assert.equal(markedClasses({ mark: 'x' }).size, 0);
  assert.deepEqual([0, 1, 2, 3, 9].map(lineKey), ['lineColor', 'bigLine', 'regLine', 'ctLine', 'lineColor']);
});

test('the picture key changes with what the graph draws, not with every message', () => {
  const base = {
    epoch: 1, settings: { ctName: 'CT', mark: [] }, stats: { games: 10, coinIn: 30 },
    points: [{ g: 1, d: -3 }, { g: 2, d: -6 }], history: [{ type: 'BIG', g: 120 }],
  };
  const cases = [
    // [what changed, record after it, does the slump key change, does a bar key change]
    ['a coin in, the same game', { ...base, stats: { games: 10, coinIn: 33 } }, false, false],
    ['a new point', { ...base, points: [...base.points, { g: 3, d: -9 }] }, true, false],
    ['the newest point rewritten', { ...base, points: [base.points[0], { g: 2, d: 12, k: 1 }] }, true, false],
    ['a new bonus in the history', { ...base, history: [...base.history, { type: 'REG', g: 40 }] }, false, true],
    ['a marked payout class', { ...base, settings: { ...base.settings, mark: [false, true] } }, true, false],
    ['the CT name (the tabs show it)', { ...base, settings: { ...base.settings, ctName: 'AT' } }, true, true],
    ['another epoch', { ...base, epoch: 2 }, true, true],
  ];
  for (const [what, rec, slump, bars] of cases) {
    assert.equal(graphPictureKey(rec, 'slump') !== graphPictureKey(base, 'slump'), slump, what + ' (slump)');
    assert.equal(graphPictureKey(rec, 'bonusGap') !== graphPictureKey(base, 'bonusGap'), bars, what + ' (bars)');
  }
});
