// Values derived from the difference graph (the points `{g, d, k, p}` of a machine record): the
// lowest and highest level, the worst drawdown between bonuses, and the levels at which bonuses
// started. A day can hold 50,000 points, so the walk is incremental: it is kept per machine
// record and resumes where it stopped while the points array is the same object. The stream may
// rewrite the newest point in place (see live.js), so the walk settles every point but the last
// one and folds the last one in on each query.

import { pointsOf } from './machine-record.js';
import { num } from './values.js';

const walks = new WeakMap();

function newWalk(points) {
  return { points, n: 0, lo: 0, hi: 0, ref: null, drop: 0, prevK: 0, starts: [] };
}

const bonusKind = (k) => (k === 1 || k === 2 ? k : 0);

// Advances walk state `w` by one point (lo, hi, ref, drop, prevK; a bonus start is returned as
// its level, else null).
function step(w, p) {
  const d = num(p.d, 0);
  const k = bonusKind(num(p.k, 0));
  if (d < w.lo) w.lo = d;
  if (d > w.hi) w.hi = d;
  if (w.ref === null) w.ref = d;
  if (k !== 0) w.ref = d;
  else if (w.ref - d > w.drop) w.drop = w.ref - d;
  const start = k !== 0 && k !== w.prevK ? d : null;
  w.prevK = k;
  return start;
}

const isPoint = (p) => p && typeof p === 'object';

/**
 * The graph values of a machine record: `min` (lowest level, never above 0), `max` (highest,
 * never below 0), `maxDrop` (largest fall from the level of the last bonus, or the first point,
 * to a later point; at least 0) and `starts` (the level of each bonus start, in order: a point of
 * kind 1 or 2 whose kind differs from the previous point's, a previous point of another kind
 * counting as 0).
 */
export function graphWalk(rec) {
  const points = pointsOf(rec);
  const cacheable = rec && typeof rec === 'object';
  let w = cacheable ? walks.get(rec) : undefined;
  if (!w || w.points !== points || w.n > Math.max(0, points.length - 1)) {
    w = newWalk(points);
    if (cacheable) walks.set(rec, w);
  }
  for (; w.n < points.length - 1; w.n++) {
    const p = points[w.n];
    if (!isPoint(p)) continue;
    const s = step(w, p);
    if (s !== null) w.starts.push(s);
  }
  const out = { lo: w.lo, hi: w.hi, ref: w.ref, drop: w.drop, prevK: w.prevK };
  let starts = w.starts;
  const last = points[points.length - 1];
  if (isPoint(last)) {
    const s = step(out, last);
    if (s !== null) starts = starts.concat([s]);
  }
  return { min: out.lo, max: out.hi, maxDrop: Math.max(0, out.drop), starts };
}
