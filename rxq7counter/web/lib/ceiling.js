// The ceiling ("tenjo") count: how many games have been played towards the machine's ceiling and
// how many remain. Options come from the widget (or a template placeholder): `tenjo`,
// `tenjoAfterReg`, `tenjoAfterBig`, `tenjoBig`, `tenjoReg`, `tenjoCycle`, `cycleBigOnly`.
// The carried entries of a reset (`carry`) continue the count across the reset when the machine
// says so (`carryTenjo` for the plain ceiling, `carryCycle` for the cycle).

import { carryOf, historyOf, runningBonus, statsOf } from './machine-record.js';
import { num, switchOn } from './values.js';

const isEntry = (e) => e && typeof e === 'object';

/**
 * The type of the last bonus: "BIG" or "REG" while one runs, else the newest history entry of
 * either type, else (when the carry counts for the ceiling) the newest such carried entry; ""
 * when there is none.
 */
export function lastBonusType(rec) {
  const running = runningBonus(rec);
  if (running) return running.toUpperCase();
  const pick = (list) => {
    for (let i = list.length - 1; i >= 0; i--) {
      const e = list[i];
      if (isEntry(e) && (e.type === 'BIG' || e.type === 'REG')) return e.type;
    }
    return '';
  };
  const fromHistory = pick(historyOf(rec));
  if (fromHistory) return fromHistory;
  return rec && rec.carryTenjo === true ? pick(carryOf(rec)) : '';
}

/** The ceiling's game limit for the options and the last bonus; 0 = no ceiling. */
export function ceilingLimit(rec, opts) {
  const o = opts && typeof opts === 'object' ? opts : {};
  const cycle = num(o.tenjoCycle, 0);
  if (cycle > 0) return cycle;
  const last = lastBonusType(rec);
  const afterReg = num(o.tenjoAfterReg, 0);
  const afterBig = num(o.tenjoAfterBig, 0);
  let limit = num(o.tenjo, 0);
  if (last === 'REG' && afterReg > 0) limit = afterReg;
  else if (last === 'BIG' && afterBig > 0) limit = afterBig;
  return Math.max(0, limit);
}

// Whether a bonus of this type resets the count (a missing switch resets; CT never does).
function resets(type, o) {
  if (type === 'BIG') return switchOn(o.tenjoBig);
  if (type === 'REG') return switchOn(o.tenjoReg);
  return false;
}

// Games since the last resetting bonus, walking newest to oldest.
function plainGames(rec, o) {
  const running = runningBonus(rec).toUpperCase();
  if (running && resets(running, o)) return 0;
  let g = num(statsOf(rec).gamesSince, 0);
  const walk = (list) => {
    for (let i = list.length - 1; i >= 0; i--) {
      const e = list[i];
      if (!isEntry(e) || e.type === 'CT') continue;
      if (resets(e.type, o)) return true;
      g += num(e.g, 0);
    }
    return false;
  };
  if (!walk(historyOf(rec)) && rec && rec.carryTenjo === true) walk(carryOf(rec));
  return g;
}

// Games into the current cycle of `cycle` games: oldest first, the count restarts at the first
// bonus (a REG only without `cycleBigOnly`) that comes once the cycle has been reached.
function cycleGames(rec, o, cycle) {
  const bigOnly = o.cycleBigOnly === true || o.cycleBigOnly === 1 || o.cycleBigOnly === '1';
  let acc = 0;
  const walk = (list) => {
    for (const e of list) {
      if (!isEntry(e) || e.type === 'CT') continue;
      acc += num(e.g, 0);
      if (e.type !== 'CARRY' && acc >= cycle && !(bigOnly && e.type === 'REG')) acc = 0;
    }
  };
  if (!rec || rec.carryCycle !== false) walk(carryOf(rec));
  walk(historyOf(rec));
  const games = acc + num(statsOf(rec).gamesSince, 0);
  const running = runningBonus(rec);
  if (games >= cycle && (running === 'big' || (running === 'reg' && !bigOnly))) return 0;
  return games;
}

/**
 * The ceiling for a machine record and options: `limit` (0 = none), `games` counted towards it,
 * `left` (limit − games, not below 0; 0 without a limit) and `cycle` (true when a cycle is used).
 */
export function ceiling(rec, o = {}) {
  const opts = o && typeof o === 'object' ? o : {};
  const limit = ceilingLimit(rec, opts);
  const cycle = num(opts.tenjoCycle, 0) > 0;
  const games = cycle ? cycleGames(rec, opts, limit) : plainGames(rec, opts);
  const left = limit > 0 ? Math.max(0, limit - games) : 0;
  return { limit, games, left, cycle };
}
