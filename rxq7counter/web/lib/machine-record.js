// Reading a live machine record (the store's copy of one machine, see live.js) defensively: the
// record and everything in it may be missing, of the wrong type or damaged.

import { arr, obj } from './values.js';

/** True when the record has a statistics object (a data message has arrived). */
export function hasStats(rec) {
  const s = rec && rec.stats;
  return !!s && typeof s === 'object' && !Array.isArray(s);
}

/** The statistics object, or an empty one. */
export const statsOf = (rec) => obj(rec && rec.stats);

/** The settings object, or an empty one. */
export const settingsOf = (rec) => obj(rec && rec.settings);

/** The bonus history, or an empty list. */
export const historyOf = (rec) => arr(rec && rec.history);

/** The graph points, or an empty list. */
export const pointsOf = (rec) => arr(rec && rec.points);

/** The carried entries, or an empty list. */
export const carryOf = (rec) => arr(rec && rec.carry);

/** The display name of the CT/AT period: the setting `ctName`, or "CT" when empty. */
export function ctName(rec) {
  const n = settingsOf(rec).ctName;
  return typeof n === 'string' && n !== '' ? n : 'CT';
}

/** The running bonus: "big", "reg" or "" in the normal phase. */
export function runningBonus(rec) {
  const p = statsOf(rec).phase;
  return p === 'big' || p === 'reg' ? p : '';
}

/** The history entries that are bonuses (BIG and REG; CT entries and junk left out). */
export function bonusEntries(rec) {
  return historyOf(rec).filter((e) => e && typeof e === 'object' && e.type !== 'CT');
}

/** A history type as shown to people: the type itself, the CT name for "CT". */
export function histTypeName(type, rec) {
  if (type === 'CT') return ctName(rec);
  return typeof type === 'string' ? type : '';
}

/**
 * The machine's phase in words: "BIG中", "REG中", the CT name + "中" in a CT, "通常" while
 * counting runs, else "停止中"; empty without statistics.
 */
export function phaseText(rec) {
  if (!hasStats(rec)) return '';
  const s = statsOf(rec);
  if (s.phase === 'big') return 'BIG中';
  if (s.phase === 'reg') return 'REG中';
  if (s.inCT === true) return ctName(rec) + '中';
  return s.running === true ? '通常' : '停止中';
}
