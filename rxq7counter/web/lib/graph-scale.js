// The graph widget's numbers, without drawing: ranges and nice steps, grid lines and their label
// texts, the plot's margins, thinning of long point lists, the bars of the gap modes and the
// buckets of the distributions. ui/widget-graph.js draws what these give on a canvas.
//
// Every property read here may come from a hostile document: numbers are clamped so that no
// value makes a loop long or a list large (at most MAX_TICKS grid lines, MAX_SLOTS bar slots).

import { clampNum } from './frame.js';
import { historyOf } from './machine-record.js';
import { arr, obj, num } from './values.js';

/** The most grid lines drawn along one axis. */
export const MAX_TICKS = 60;
/** The most bar slots one graph draws. */
export const MAX_SLOTS = 1000;
/** The largest axis value a layout can set. */
const MAX_AXIS = 1e9;

const STEPS = [1, 2, 2.5, 5, 10];

/**
 * The nice step of a span in n parts: e = span ÷ max(1, n), p = 10^floor(log10 e) (1 for e = 0),
 * the step is p times the first of 1, 2, 2.5, 5, 10 not below e ÷ p.
 */
export function niceStep(span, parts) {
  const e = Math.abs(num(span, 0)) / Math.max(1, num(parts, 1));
  if (!(e > 0) || !Number.isFinite(e)) return 1;
  const p = 10 ** Math.floor(Math.log10(e));
  const r = e / p;
  for (const m of STEPS) if (m >= r - 1e-9) return m * p;
  return 10 * p;
}

/** The highest `g` and the lowest and highest `d` of the points (the levels starting at 0). */
export function pointExtent(points) {
  let g = 0;
  let lo = 0;
  let hi = 0;
  for (const p of arr(points)) {
    if (!p || typeof p !== 'object') continue;
    const pg = num(p.g, 0);
    const d = num(p.d, 0);
    if (pg > g) g = pg;
    if (d < lo) lo = d;
    if (d > hi) hi = d;
  }
  return { g, lo, hi };
}

/** The X range of the slump graph: `xMax` when above 0, else max(1000, ⌈g × 1.08 ÷ 500⌉ × 500). */
export function slumpX(maxG, xMax) {
  const set = clampNum(xMax, 0, MAX_AXIS, 0);
  if (set > 0) return set;
  return Math.max(1000, Math.ceil((Math.min(MAX_AXIS, num(maxG, 0)) * 1.08) / 500) * 500);
}

/**
 * The Y range [lo, hi] of the slump graph: [`yMin`, `yMax`] when yMax > yMin, else around the
 * points' extremes with a margin of 0.3 of a step of the span in four parts, and at least one
 * step either side of zero.
 */
export function slumpY(low, high, yMin, yMax) {
  const a = clampNum(yMin, -MAX_AXIS, MAX_AXIS, 0);
  const b = clampNum(yMax, -MAX_AXIS, MAX_AXIS, 0);
  if (b > a) return [a, b];
  const lo = Math.max(-MAX_AXIS, Math.min(0, num(low, 0)));
  const hi = Math.min(MAX_AXIS, Math.max(0, num(high, 0)));
  const w = niceStep(Math.max(1000, hi - lo), 4);
  return [Math.min(-w, Math.floor((lo - 0.3 * w) / w) * w), Math.max(w, Math.ceil((hi + 0.3 * w) / w) * w)];
}

/** The multiples of `step` from lo to hi (inclusive), at most MAX_TICKS of them. */
export function ticks(lo, hi, step) {
  const out = [];
  if (!(step > 0) || !(hi >= lo)) return out;
  const first = Math.ceil(lo / step - 1e-9);
  for (let i = 0; i < MAX_TICKS; i++) {
    const v = (first + i) * step;
    if (v > hi + step * 1e-9) break;
    out.push(Math.abs(v) < step * 1e-9 ? 0 : v);
  }
  return out;
}

/** A Y grid label: the rounded value. */
export const yLabel = (v) => String(Math.round(v));
/** An X grid label of the slump graph: the value and "G". */
export const xLabel = (v) => String(Math.round(v)) + 'G';

/** The axis text size: `axisSize`, 14 when 0, within 4..200. */
export const axisPx = (p) => clampNum(obj(p).axisSize, 0, 200, 14) || 14;

/**
 * The plot area inside an inner size w × h: with `showAxis` the margins are left = widest Y label
 * + 0.6a, top and right 0.6a, bottom 1.5a; without, 2 px each. At least 10 × 10.
 */
export function plotArea(w, h, showAxis, a, widestLabel) {
  const m = showAxis
    ? { left: widestLabel + 0.6 * a, top: 0.6 * a, right: 0.6 * a, bottom: 1.5 * a }
    : { left: 2, top: 2, right: 2, bottom: 2 };
  return {
    x: m.left,
    y: m.top,
    w: Math.max(10, w - m.left - m.right),
    h: Math.max(10, h - m.top - m.bottom),
  };
}

/** The fewest and most labelled X lines of the slump graph. */
export const X_LINES = [3, 6];

/**
 * The X lines of the slump graph for a range 0..x: the smallest round step (1, 2, 2.5 or 5 times
 * a power of ten) giving 3 to `most` lines after 0 (`most` the labels that fit the plot's width,
 * 3 to 6). Where no round step gives so few, the step of the fewest lines above 3 is drawn and
 * every second line labelled (the last one always) when that still labels 3. Returns { xStep, xTicks (all lines), xLabels
 * (the labelled ones'), xLabelled (their values) }.
 */
export function slumpXTicks(x, most = X_LINES[1]) {
  const span = Math.abs(num(x, 0));
  const cap = Math.max(X_LINES[0], Math.min(X_LINES[1], Math.floor(num(most, X_LINES[1])) || X_LINES[0]));
  let step = 1;
  if (span > 0 && Number.isFinite(span)) {
    const lines = (st) => Math.floor(span / st + 1e-9);
    const p = 10 ** Math.floor(Math.log10(span / X_LINES[1]));
    const steps = [];
    for (const q of [p / 10, p, p * 10, p * 100]) for (const m of [1, 2, 2.5, 5]) steps.push(m * q);
    const enough = steps.filter((st) => lines(st) >= X_LINES[0]);
    step = enough.find((st) => lines(st) <= X_LINES[1] && lines(st) <= cap)
      || enough[enough.length - 1] || niceStep(span, X_LINES[0]);
  }
  const xTicks = ticks(0, x, step).filter((v) => v !== 0);
  const every = xTicks.length > cap && xTicks.length >= 2 * X_LINES[0] - 1 ? 2 : 1;
  const last = xTicks.length - 1;
  const xLabelled = xTicks.filter((_, i) => (last - i) % every === 0);
  return { xStep: step, xTicks, xLabels: xLabelled.map(xLabel), xLabelled };
}

/**
 * How many X labels fit a plot `plotW` wide when the widest is `labelW` (with a gap of one
 * label height `a` between labels).
 */
export const xLabelRoom = (plotW, labelW, a) => Math.floor(num(plotW, 0) / Math.max(1, num(labelW, 0) + num(a, 0)));

/**
 * The scales of the slump graph for its points and properties: x (range 0..x), y ([lo, hi]),
 * the Y grid values and labels (step of the Y range in four parts), the X grid values (3 to 6
 * round steps, none at 0; slumpXTicks fits them to a plot's width) and labels.
 */
export function slumpScale(points, props) {
  const p = obj(props);
  const ext = pointExtent(points);
  const x = slumpX(ext.g, p.xMax);
  const y = slumpY(ext.lo, ext.hi, p.yMin, p.yMax);
  const yStep = niceStep(y[1] - y[0], 4);
  const yTicks = ticks(y[0], y[1], yStep);
  return { x, y, yStep, yTicks, yLabels: yTicks.map(yLabel), ...slumpXTicks(x) };
}

/**
 * The indices of the points drawn in a plot `width` px wide. All of them up to 6 × width points;
 * above, every B-th point (B = ⌊points ÷ 3 width⌋), the last point, every point of a bonus or CT
 * (`k` other than 0) and every point just before one.
 */
export function thinIndices(list, width) {
  const points = arr(list);
  const n = points.length;
  const w = Math.max(1, Math.floor(num(width, 1)));
  const out = [];
  if (n <= 6 * w) {
    for (let i = 0; i < n; i++) out.push(i);
    return out;
  }
  const B = Math.max(1, Math.floor(n / (3 * w)));
  const kOf = (i) => { const q = points[i]; return q && typeof q === 'object' ? num(q.k, 0) : 0; };
  for (let i = 0; i < n; i++) {
    if (i % B === 0 || i === n - 1 || kOf(i) !== 0 || (i + 1 < n && kOf(i + 1) !== 0)) out.push(i);
  }
  return out;
}

/** The line colour key of a point kind: "bigLine", "regLine", "ctLine" or "lineColor". */
export function lineKey(k) {
  const n = num(k, 0);
  return n === 1 ? 'bigLine' : n === 2 ? 'regLine' : n === 3 ? 'ctLine' : 'lineColor';
}

/**
 * The payout classes that carry a mark, with their colours: a Map from class (0–16) to the
 * machine's `markColor` of it, for the classes whose `mark` is on.
 */
export function markedClasses(settings) {
  const s = settings && typeof settings === 'object' ? settings : {};
  const out = new Map();
  if (!Array.isArray(s.mark)) return out;
  const colors = Array.isArray(s.markColor) ? s.markColor : [];
  for (let c = 0; c <= 16; c++) if (s.mark[c] === true) out.set(c, typeof colors[c] === 'string' ? colors[c] : '');
  return out;
}

/** The class of a point's payout for its mark: min(16, p), or -1 for none. */
export function markClass(point) {
  const p = Math.trunc(num(point && point.p, 0));
  return p > 0 ? Math.min(16, p) : -1;
}

// ---------------------------------------------------------------------------------------------
// Bar modes

const isEntry = (e) => e && typeof e === 'object';
const typeColor = (t) => (t === 'BIG' ? 'big' : t === 'REG' ? 'reg' : 'ct');

/** The games between consecutive entries of a type, from their `totalG` (the first from 0). */
function gapsOf(list, type) {
  const out = [];
  let prev = 0;
  for (const e of list) {
    if (!isEntry(e) || e.type !== type) continue;
    const t = num(e.totalG, 0);
    out.push(Math.max(0, t - prev));
    prev = t;
  }
  return out;
}

/** The bar-shown count of the gap modes: `maxBars` (0 = 60), at least 5, at most MAX_SLOTS. */
export const barCount = (p) => Math.max(5, Math.min(MAX_SLOTS, Math.trunc(clampNum(obj(p).maxBars, 0, MAX_SLOTS, 60)) || 60));

/** The bucket width of the distributions: `bucket` (0 = 100), at least 10. */
export const bucketWidth = (p) => Math.max(10, clampNum(obj(p).bucket, 0, MAX_AXIS, 100) || 100);

/**
 * The bars of a gap mode ("bonusGap" or "bigGap") of a machine record: { slots, bars, labels }
 * where bars are { value, color: "big" | "reg" | "ct" } (value null for an empty slot) and labels
 * the running numbers of the entries in the whole list (empty for empty slots).
 */
export function gapBars(rec, mode, p) {
  const hist = historyOf(rec);
  let all;
  if (mode === 'bigGap') all = gapsOf(hist, 'BIG').map((v) => ({ value: v, color: 'big' }));
  else all = hist.filter((e) => isEntry(e) && e.type !== 'CT').map((e) => ({ value: Math.max(0, num(e.g, 0)), color: typeColor(e.type) }));
  const keep = barCount(p);
  const from = Math.max(0, all.length - keep);
  const shown = all.slice(from);
  const slots = Math.max(shown.length, Math.min(keep, 20));
  const bars = [];
  const labels = [];
  for (let i = 0; i < slots; i++) {
    if (i < shown.length) {
      bars.push({ value: shown[i].value, stack: [shown[i]] });
      labels.push(String(from + i + 1));
    } else {
      bars.push({ value: null, stack: [] });
      labels.push('');
    }
  }
  return { slots, bars, labels };
}

/**
 * The buckets of a distribution ("dist", "bigDist", "regDist", "ctDist"): { slots, bars, labels,
 * width } with each bar a stack of BIG, REG and CT counts (in that order) and labels the bucket
 * starts. Bucket count max(8, min(30, ⌈(largest + 1) ÷ b⌉)); an entry falls into bucket
 * min(last, ⌊g ÷ b⌋).
 */
export function distBars(rec, mode, p) {
  const hist = historyOf(rec);
  let items;
  if (mode === 'bigDist') items = gapsOf(hist, 'BIG').map((g) => ({ g, color: 'big' }));
  else if (mode === 'regDist') items = gapsOf(hist, 'REG').map((g) => ({ g, color: 'reg' }));
  else if (mode === 'ctDist') items = hist.filter((e) => isEntry(e) && e.type === 'CT').map((e) => ({ g: Math.max(0, num(e.g, 0)), color: 'ct' }));
  else items = hist.filter((e) => isEntry(e) && e.type !== 'CT').map((e) => ({ g: Math.max(0, num(e.g, 0)), color: typeColor(e.type) }));
  const b = bucketWidth(p);
  let largest = 0;
  for (const it of items) if (it.g > largest) largest = it.g;
  const slots = Math.max(8, Math.min(30, Math.ceil((largest + 1) / b)));
  const counts = Array.from({ length: slots }, () => ({ big: 0, reg: 0, ct: 0 }));
  for (const it of items) counts[Math.min(slots - 1, Math.floor(it.g / b))][it.color]++;
  const bars = counts.map((c) => ({
    value: c.big + c.reg + c.ct,
    stack: ['big', 'reg', 'ct'].filter((k) => c[k] > 0).map((k) => ({ value: c[k], color: k })),
  }));
  const labels = counts.map((_, i) => String(i * b));
  return { slots, bars, labels, width: b };
}

/** True for the distribution modes. */
export const isDist = (mode) => mode === 'dist' || mode === 'bigDist' || mode === 'regDist' || mode === 'ctDist';

/**
 * The Y axis of a bar mode: top = max(1, largest bar); step = nice step of it in four parts (at
 * least 1) for distributions, of max(100, top) for gaps; the axis runs to ⌈top × 1.05 ÷ step⌉ × step.
 */
export function barAxis(bars, dist) {
  let top = 1;
  for (const b of arr(bars)) if (b && b.value !== null && b.value > top) top = b.value;
  const step = dist ? Math.max(1, niceStep(top, 4)) : niceStep(Math.max(100, top), 4);
  const max = Math.ceil((top * 1.05) / step) * step;
  const t = ticks(0, max, step);
  return { top, step, max, ticks: t, labels: t.map(yLabel) };
}

/** Every how many slots a label is drawn: max(1, ⌈slots × a × 2.2 ÷ plot width⌉). */
export const labelEvery = (slots, a, plotW) => Math.max(1, Math.ceil((slots * a * 2.2) / Math.max(1, plotW)));

/** The bars of any bar mode with their axis: { slots, bars, labels, axis, dist }. */
export function barScale(rec, mode, p) {
  const dist = isDist(mode);
  const b = dist ? distBars(rec, mode, p) : gapBars(rec, mode, p);
  return { ...b, dist, axis: barAxis(b.bars, dist) };
}

/** The graph's mode: the chosen tab, else `mode`, else "slump" (unknown names count as slump). */
export function graphMode(chosen, mode, modes) {
  const known = (m) => arr(modes).some((x) => x && x.key === m);
  if (known(chosen)) return chosen;
  return known(mode) ? mode : 'slump';
}

/** The ms to wait before the next drawing: 120 ms apart, 1000 ms above 20000 points. */
export function redrawGap(pointCount) {
  return pointCount > 20000 ? 1000 : 120;
}


/**
 * What a graph's picture is drawn from, in a short comparable form: for the slump graph the
 * points (their count and the newest, which may change in place), the marks and the epoch; for
 * the bar modes the history (count and newest entry); the CT name (the tabs show it) for all. Two equal keys over the
 * same arrays draw the same picture, so the caller compares the arrays' identity as well (a
 * full message brings new arrays).
 */
export function graphPictureKey(rec, mode) {
  const r = obj(rec);
  const set = obj(r.settings);
  if (mode === 'slump') {
    const pts = arr(r.points);
    const marks = [...markedClasses(set)].join(';');
    return JSON.stringify(['slump', r.epoch, pts.length, pts[pts.length - 1], marks, set.ctName]);
  }
  const hist = historyOf(r);
  return JSON.stringify([mode, r.epoch, hist.length, hist[hist.length - 1], set.ctName]);
}
