// Coin difference of chains ("renchan"): how many coins the current chain has won so far, and the
// best chain of the day. A chain's base level is the graph level where its first bonus started;
// when the graph does not show that start, the first bonus's own counter minus its gain.

import { graphWalk } from './graph-walk.js';
import { bonusEntries, runningBonus, settingsOf, statsOf } from './machine-record.js';
import { num } from './values.js';

// The level before bonus number `i` (from 0) of the day's bonuses `list`.
function baseLevel(i, list, starts, rec) {
  if (i < starts.length) return starts[i];
  const e = list[i];
  if (e) return num(e.counter, 0) - num(e.gain, 0);
  // The running bonus when the graph shows no start for it: the level before its gain.
  const s = statsOf(rec);
  return num(s.diff, 0) - num(s.bonusGain, 0);
}

/** Coin difference of the current (or just ended) chain; 0 before the first bonus. */
export function renDiff(rec) {
  const list = bonusEntries(rec);
  const running = runningBonus(rec) !== '';
  const n = list.length + (running ? 1 : 0);
  if (n === 0) return 0;
  const s = statsOf(rec);
  const last = list[list.length - 1];
  const length = Math.max(1, Math.trunc(running ? num(s.chain, 1) : num(last && last.ren, 1)));
  const first = Math.max(0, n - length);
  const base = baseLevel(first, list, graphWalk(rec).starts, rec);
  const renG = num(settingsOf(rec).renG, 100);
  const current = running || !last || num(s.gamesSince, 0) <= renG ? num(s.diff, 0) : num(last.counter, 0);
  return current - base;
}

const best = new WeakMap();

/**
 * The best finished (or running-so-far, by its last entry) chain of the day: `diff`, its coin
 * difference, and `ren`, its length. Equal differences keep the earlier chain; with no bonus
 * both are 0. Kept per machine record until the bonus count or the bonus starts change.
 */
export function bestChain(rec) {
  const list = bonusEntries(rec);
  const starts = graphWalk(rec).starts;
  const cacheable = rec && typeof rec === 'object';
  const key = list.length + ':' + starts.length + ':' + (list.length ? num(list[list.length - 1].counter, 0) : '');
  const hit = cacheable ? best.get(rec) : undefined;
  if (hit && hit.key === key && hit.history === rec.history) return hit.value;
  let value = { diff: 0, ren: 0 };
  let found = false;
  for (let i = 0; i < list.length; i++) {
    const ren = num(list[i].ren, 0);
    const next = list[i + 1];
    if (next && num(next.ren, 0) > ren) continue;
    const length = Math.max(1, Math.trunc(ren));
    const base = baseLevel(Math.max(0, i + 1 - length), list, starts, rec);
    const diff = num(list[i].counter, 0) - base;
    if (!found || diff > value.diff) value = { diff, ren: length };
    found = true;
  }
  if (cacheable) best.set(rec, { key, history: rec.history, value });
  return value;
}
