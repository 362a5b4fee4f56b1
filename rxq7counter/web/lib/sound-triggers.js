// When the console plays a sound on live data: the payout, opening, ending and effect-sound
// triggers of each data message, and the timed ending and effect sound of the 2-second timer.
// Every memory starts empty when the page loads: the first message of a machine (and any
// message of a new epoch) only remembers, so a page opened or reloaded in the middle of a day
// never replays what was already reached. The one memory that outlives the page is the timed
// ending's marker ("kvr.endAfter." + machine), kept in the preference store the caller gives.

import { arr, num, obj } from './values.js';

/** How often the timers look at the machines, in ms. */
export const TIMER_MS = 2000;

/** A timed ending reached longer ago than this (a page opened later) stays silent, in ms. */
export const END_AFTER_WINDOW_MS = 60000;

/** The preference key of machine m's timed-ending marker. */
export const endAfterKey = (m) => 'kvr.endAfter.' + m;

/** A step setting: its default when missing or 0, else at least 1 (whole). */
export function stepOf(v, def) {
  const n = Math.floor(num(v, 0));
  return n === 0 ? def : Math.max(1, n);
}

/** True when going from `from` to `to` passes or reaches a multiple of `n`. */
export function crossed(from, to, n) {
  return to > from && Math.floor(to / n) > Math.floor(from / n);
}

const payoutCounts = (stats) => {
  const p = arr(stats.payouts);
  const out = [];
  for (let c = 0; c <= 16; c++) out.push(num(p[c], 0));
  return out;
};

/**
 * The triggers of all machines. `prefs` is a store with `get(key)` and `set(key, text)` (see
 * sound-prefs.js) for the timed ending's marker.
 */
export class SoundTriggers {
  constructor({ prefs } = {}) {
    this.prefs = prefs || { get: () => null, set: () => {} };
    this.seen = new Map(); // m → the last message's counts
    this.timed = new Map(); // m → the timed effect sound's period index
    this.ended = new Map(); // m → the runStartedAt whose timed ending played in this page
  }

  /**
   * One data message of machine m ({ epoch, stats, settings } of the live record). Answers
   * the sounds to play, in order: { what: 'payout', key: class }, { what: 'opening' },
   * { what: 'ending' }, { what: 'se' }.
   */
  data(m, rec) {
    const r = obj(rec);
    const s = obj(r.stats);
    const set = obj(r.settings);
    const epoch = num(r.epoch, -1);
    const now = {
      epoch, payouts: payoutCounts(s), games: num(s.games, 0), chain: num(s.chain, 0),
      running: s.running === true, inBonus: s.phase === 'big' || s.phase === 'reg',
    };
    const was = this.seen.get(m);
    const out = [];
    if (!was) {
      this.seen.set(m, { ...now, first: true });
      return out;
    }
    const sameEpoch = was.epoch === epoch;
    // Payout: the highest class that grew.
    if (sameEpoch) {
      for (let c = 16; c >= 1; c--) {
        if (now.payouts[c] > was.payouts[c]) {
          out.push({ what: 'payout', key: String(c) });
          break;
        }
      }
    }
    // Opening: at the first game since remembering, and every openEveryG games.
    let first = sameEpoch ? was.first : true;
    if (sameEpoch && now.games > was.games) {
      const every = set.openEvery === true && num(set.openEveryG, 0) > 0
        && crossed(was.games, now.games, stepOf(set.openEveryG, 100));
      if ((set.openFirst === true && first) || every) out.push({ what: 'opening' });
      first = false;
    }
    // Ending when counting stops.
    if (was.running && !now.running && set.endOnStop === true) out.push({ what: 'ending' });
    // Effect sound by games and by chain (during a bonus).
    if (sameEpoch) {
      const byGames = set.seG === true && crossed(was.games, now.games, stepOf(set.seGN, 100));
      const n = stepOf(set.seRenN, 5);
      const byChain = set.seRen === true && now.inBonus && now.chain !== was.chain && now.chain > 0 && now.chain % n === 0;
      if (byGames || byChain) out.push({ what: 'se' });
    }
    this.seen.set(m, { ...now, first });
    return out;
  }

  /**
   * The timers of machine m at `nowMs` (epoch ms). Answers { what: 'ending' } for the timed
   * ending (once per counting run, only within a minute of its moment) and { what: 'se' } each
   * time a new period of the timed effect sound begins.
   */
  tick(m, rec, nowMs) {
    const r = obj(rec);
    const s = obj(r.stats);
    const set = obj(r.settings);
    const run = num(s.runStartedAt, 0);
    const live = s.running === true && run > 0;
    const out = [];
    if (set.endAfter === true && live) {
      const at = run + stepOf(set.endAfterMin, 60) * 60000;
      if (nowMs >= at && this.ended.get(m) !== run) {
        this.ended.set(m, run);
        const key = endAfterKey(m);
        if (this.prefs.get(key) !== String(run)) {
          this.prefs.set(key, String(run));
          if (nowMs - at < END_AFTER_WINDOW_MS) out.push({ what: 'ending' });
        }
      }
    }
    if (set.seMin === true && live) {
      const period = stepOf(set.seMinN, 30) * 60000;
      const idx = Math.floor((nowMs - run) / period);
      const t = this.timed.get(m);
      if (t && t.run === run && t.period === period && idx > t.idx) out.push({ what: 'se' });
      this.timed.set(m, { run, period, idx });
    } else {
      this.timed.delete(m);
    }
    return out;
  }
}
