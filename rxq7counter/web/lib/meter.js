// The level meter's numbers, without drawing: one column of segments per bonus (and one for the
// games of the current stretch), lit by the games it took, coloured by two thresholds, grouped
// into chains. ui/widget-meter.js draws what these give on a canvas.
//
// Sizes and counts from the layout are clamped (at most MAX_SEGMENTS segments per column and
// MAX_COLUMNS columns), so a hostile step or column count cannot make a page draw for ever.

import { clampNum } from './frame.js';
import { historyOf, statsOf, settingsOf } from './machine-record.js';
import { arr, obj, num } from './values.js';

/** The most segments one column has. */
export const MAX_SEGMENTS = 400;
/** The most past columns one meter shows. */
export const MAX_COLUMNS = 200;

// A layout number, or its default when it is 0 or not a number.
const orDefault = (v, def) => num(v, 0) || def;

/**
 * The meter's scale for its properties: s (games per segment), max (games of a full column), n
 * (segments per column, ⌈max ÷ s⌉, at most MAX_SEGMENTS), th1, th2, cols (past columns) and
 * bar (the BIG bar's height, 0 without).
 */
export function meterScale(props) {
  const p = obj(props);
  let s = Math.max(1, Math.min(1e9, orDefault(p.step, 50)));
  const max = Math.max(s, Math.min(1e12, orDefault(p.maxG, 1500)));
  let n = Math.ceil(max / s);
  if (n > MAX_SEGMENTS) {
    n = MAX_SEGMENTS;
    s = max / n;
  }
  return {
    s, max, n,
    th1: orDefault(p.th1, 500),
    th2: orDefault(p.th2, 1000),
    cols: Math.max(1, Math.min(MAX_COLUMNS, Math.trunc(orDefault(p.cols, 10)))),
    bar: p.bigBar === false ? 0 : Math.max(2, Math.min(100, orDefault(p.bigBarWidth, 5))),
  };
}

/** The colour key of segment i (0 at the bottom): "c1" up to th1, "c2" up to th2, else "c3". */
export function segmentKey(i, scale) {
  const sc = scale && scale.s > 0 ? scale : meterScale({});
  const top = (num(i, 0) + 1) * sc.s;
  if (top <= sc.th1) return 'c1';
  return top <= sc.th2 ? 'c2' : 'c3';
}

/** The colour key of a value text: "axis" for no games, else "c1"/"c2"/"c3" by the thresholds. */
export function valueKey(g, scale) {
  const sc = scale && scale.s > 0 ? scale : meterScale({});
  if (!(g > 0)) return 'axis';
  if (g <= sc.th1) return 'c1';
  return g <= sc.th2 ? 'c2' : 'c3';
}

/**
 * The lit segments of a column of g games: none for g ≤ 0; with `countMode` "ceil" the started
 * segments, else the completed ones but at least one; never more than n.
 */
export function litSegments(g, countMode, scale) {
  const sc = scale && scale.s > 0 ? scale : meterScale({});
  const v = num(g, 0);
  if (!(v > 0)) return 0;
  if (countMode === 'ceil') return Math.min(sc.n, Math.ceil(v / sc.s));
  return Math.min(sc.n, Math.max(1, Math.floor(v / sc.s)));
}

/**
 * The meter's entries: the history (CT entries only with `includeCT`), each { g, type, chain,
 * chainLen }. Walking in order, a bonus with `ren` ≤ 1, or the first bonus, starts a chain; each
 * bonus belongs to the current chain, whose length counts its bonuses over the whole history.
 * CT entries belong to no chain (chain -1).
 */
export function meterEntries(rec, includeCT) {
  const out = [];
  const lengths = [];
  let chain = -1;
  for (const e of historyOf(rec)) {
    if (!e || typeof e !== 'object') continue;
    const ct = e.type === 'CT';
    if (ct) {
      if (includeCT === true) out.push({ g: num(e.g, 0), type: 'CT', chain: -1 });
      continue;
    }
    if (chain < 0 || num(e.ren, 0) <= 1) {
      chain = lengths.length;
      lengths.push(0);
    }
    lengths[chain]++;
    out.push({ g: num(e.g, 0), type: e.type === 'BIG' ? 'BIG' : 'REG', chain });
  }
  for (const x of out) x.chainLen = x.chain >= 0 ? lengths[x.chain] : 0;
  return out;
}

/**
 * The columns in drawing order, left to right: { kind: "entry" | "now" | "empty", g, type,
 * chain, chainLen }. The last `cols` entries are shown, plus the current stretch ("now", the
 * statistics' `gamesSince`) with `showCurrent`. "nowLeft": now, then the entries newest first,
 * empty columns at the right; "ltr": the entries oldest first, then now, empty columns at the
 * right; "rtl": the same with the empty columns at the left.
 */
export function meterColumns(rec, props, scale) {
  const p = obj(props);
  const sc = scale && scale.s > 0 ? scale : meterScale(p);
  const entries = meterEntries(rec, p.includeCT).slice(-sc.cols).map((e) => ({ kind: 'entry', ...e }));
  const current = p.showCurrent === false ? [] : [{ kind: 'now', g: num(statsOf(rec).gamesSince, 0), type: '', chain: -1, chainLen: 0 }];
  const total = sc.cols + current.length;
  const empty = () => ({ kind: 'empty', g: 0, type: '', chain: -1, chainLen: 0 });
  let cols;
  if (p.dir === 'ltr' || p.dir === 'rtl') cols = [...entries, ...current];
  else cols = [...current, ...entries.reverse()];
  const pad = Array.from({ length: total - cols.length }, empty);
  return p.dir === 'rtl' ? [...pad, ...cols] : [...cols, ...pad];
}

/** The type text of a column: "現在", "B", "R", the first letter of the CT name ("C"), or none. */
export function typeText(column, rec) {
  const col = obj(column);
  if (col.kind === 'now') return '現在';
  if (col.kind !== 'entry') return '';
  if (col.type === 'BIG') return 'B';
  if (col.type === 'REG') return 'R';
  const name = settingsOf(rec).ctName;
  return typeof name === 'string' && name !== '' ? Array.from(name)[0] : 'C';
}

/**
 * The chain brackets: for each chain longer than one with visible columns, { from, to, len }
 * (the first and last column index it covers, its length).
 */
export function chainSpans(columns) {
  const spans = new Map();
  arr(columns).forEach((c, i) => {
    if (!c || c.kind !== 'entry' || c.chain < 0 || c.chainLen < 2) return;
    const s = spans.get(c.chain);
    if (s) {
      s.from = Math.min(s.from, i);
      s.to = Math.max(s.to, i);
    } else spans.set(c.chain, { from: i, to: i, len: c.chainLen });
  });
  return [...spans.values()].sort((a, b) => a.from - b.from);
}

/**
 * The meter's layout in an inner size w × h for `count` columns: F (font size), bands from the
 * top (valueH, meterY, meterH, barY, typeY, renY with their heights) and the scale column's width.
 */
export function meterSizes(props, width, height, count, scale) {
  const p = obj(props);
  const sc = scale && scale.s > 0 ? scale : meterScale(p);
  const w = Math.max(1, num(width, 1));
  const h = Math.max(1, num(height, 1));
  const bar = sc.bar;
  const barBand = bar ? bar + 4 : 0;
  let units = 0;
  if (p.showValue !== false) units += 1.3;
  if (p.showType !== false) units += 1.3;
  if (p.showRen !== false) units += 1.5;
  const auto = Math.max(10, Math.min(22, Math.round((w / Math.max(1, num(count, 1))) * 0.36)));
  const want = clampNum(p.valueSize, 0, 400, 0) || auto;
  const F = Math.max(9, Math.min(want, ((h - barBand) * 0.6) / (units || 1)));
  const valueH = p.showValue !== false ? 1.3 * F : 0;
  const typeH = p.showType !== false ? 1.3 * F : 0;
  const renH = p.showRen !== false ? 1.5 * F : 0;
  const meterH = Math.max(10, h - valueH - barBand - typeH - renH);
  const meterY = valueH;
  const scaleW = p.showScale !== false && meterH >= 4 * F ? 2.6 * F : 0;
  return {
    F, valueH, meterY, meterH, scaleW,
    barY: meterY + meterH, barH: barBand,
    typeY: meterY + meterH + barBand, typeH,
    renY: meterY + meterH + barBand + typeH, renH,
    colW: Math.max(1, (w - scaleW) / Math.max(1, num(count, 1))),
  };
}
