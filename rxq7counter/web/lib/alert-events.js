// Which on-stream toasts a sequence of machine records fires: a bonus starting (BIG, REG or the
// CT/AT period), a bonus ending with what it paid, chain milestones, the ceiling coming near, a
// new high of the day's difference and the game countdown reaching zero.
//
// The rule of the console's sounds holds here too: the first record a page sees, a record of
// another epoch (a load, a reset, an undo, a load from the archive) and a record of another
// machine model only remember; nothing that was reached before is announced again.

import { ceiling } from './ceiling.js';
import { graphWalk } from './graph-walk.js';
import { bonusEntries, ctName, hasStats, settingsOf, statsOf } from './machine-record.js';
import { num, str } from './values.js';

/** The toast kinds, in the editor's order. */
export const ALERT_KINDS = ['start', 'end', 'chain', 'near', 'high', 'cd'];

/** The running period of a statistics snapshot: "big", "reg", "ct" or "". */
export function runningPeriod(stats) {
  const s = stats && typeof stats === 'object' ? stats : {};
  if (s.phase === 'big' || s.phase === 'reg') return s.phase;
  return s.inCT === true ? 'ct' : '';
}

/** The period's word in toasts: BIG, REG, or the machine's CT name (for example "AT"). */
export function periodWord(period, rec) {
  if (period === 'big') return 'BIG';
  if (period === 'reg') return 'REG';
  return period === 'ct' ? ctName(rec) : '';
}

const signed = (n) => (n > 0 ? '+' : '') + String(n);

// The machine model a record is for: a change means another machine was chosen.
const modelOf = (rec) => str(settingsOf(rec).machineName) + '\u0000' + str(statsOf(rec).machineName);

// What is remembered of one record.
function snapshotOf(rec, opts) {
  const s = statsOf(rec);
  const hasCeiling = num(opts.tenjo, 0) > 0 || num(opts.tenjoCycle, 0) > 0;
  return {
    epoch: num(rec.epoch, -1),
    model: modelOf(rec),
    period: runningPeriod(s),
    chain: Math.trunc(num(s.chain, 0)),
    gain: Math.trunc(num(s.bonusGain, 0)),
    bonuses: bonusEntries(rec).length,
    diff: Math.trunc(num(s.diff, 0)),
    left: hasCeiling ? ceiling(rec, opts).left : -1,
    gcd: Math.round(num(s.gcdLeft, 0)),
  };
}

/**
 * The event detector of one alert widget. `opts` are the widget's properties: `chainEvery` and
 * `chainFrom` (a milestone at chainFrom連 and every chainEvery連 after it), `nearG` (the ceiling
 * is near at this many games left, with the ceiling options of lib/ceiling.js), `highStep` (a
 * new high is announced at most once per this many coins above the last one announced).
 */
export class AlertEvents {
  constructor() {
    this.seen = new Map(); // machine → snapshot of its last record
    this.high = new Map(); // machine → { top, told }: the day's highest difference, the last told
  }

  /**
   * One record of machine m. Answers the events, in order, each { kind, fields } with the
   * event's own template fields (type, machine, gain, ren, left, high, name) as text.
   */
  data(m, rec, opts = {}) {
    if (!hasStats(rec)) return [];
    const o = opts && typeof opts === 'object' ? opts : {};
    const now = snapshotOf(rec, o);
    const was = this.seen.get(m);
    this.seen.set(m, now);
    const top = Math.max(0, graphWalk(rec).max, now.diff);
    if (!was || was.epoch !== now.epoch || was.model !== now.model) {
      this.high.set(m, { top, told: top });
      return [];
    }
    const s = statsOf(rec);
    const machine = str(s.machineName) || str(settingsOf(rec).machineName);
    const out = [];
    const push = (kind, fields) => out.push({ kind, fields: { machine, ...fields } });
    if (was.period && was.period !== now.period) push('end', endFields(was, now, rec));
    if (now.period && now.period !== was.period) {
      push('start', { type: periodWord(now.period, rec), ren: String(Math.max(1, now.chain)) });
    }
    const every = Math.max(1, Math.trunc(num(o.chainEvery, 5)));
    const from = Math.max(2, Math.trunc(num(o.chainFrom, every)));
    if (now.chain > was.chain && now.chain >= from && (now.chain - from) % every === 0) {
      push('chain', { ren: String(now.chain), type: periodWord(now.period, rec) });
    }
    const near = Math.max(0, Math.trunc(num(o.nearG, 100)));
    if (near > 0 && now.left > 0 && now.left <= near && (was.left > near || was.left < 0)) {
      push('near', { left: String(now.left) });
    }
    const h = this.high.get(m) || { top, told: top };
    const step = Math.max(1, Math.trunc(num(o.highStep, 500)));
    if (now.diff > h.top && now.diff >= h.told + step) {
      h.told = now.diff;
      push('high', { high: signed(now.diff) });
    }
    h.top = Math.max(h.top, top);
    this.high.set(m, h);
    if (was.gcd > 0 && now.gcd === 0) push('cd', { name: str(settingsOf(rec).gcdName) || 'カウントダウン' });
    return out;
  }
}

// The summary of the bonus that ended: its gain and chain from the history entry it left, else
// from the last record seen during it.
function endFields(was, now, rec) {
  let gain = was.gain;
  let ren = Math.max(1, was.chain);
  if (was.period !== 'ct' && now.bonuses > was.bonuses) {
    const list = bonusEntries(rec);
    const e = list[list.length - 1];
    gain = Math.trunc(num(e.gain, gain));
    ren = Math.max(1, Math.trunc(num(e.ren, ren)));
  }
  return { type: periodWord(was.period, rec), gain: signed(gain), ren: String(ren) };
}
