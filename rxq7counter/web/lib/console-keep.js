// The new-count dialog's choices: which ceiling counts carry over into the new count (kept in
// the browser under "kvr.newKeep") and what the console says when the count was cleared.

import { obj } from './values.js';

/** The local-storage key of the last choices. */
export const KEEP_KEY = 'kvr.newKeep';

/** The choices when nothing usable is stored: keep the cycle games, not the ceiling games. */
export const KEEP_DEFAULT = Object.freeze({ cyc: true, tnj: false });

/** The stored choices from their text: each a boolean, else its default. */
export function parseKeep(text) {
  let v = null;
  try {
    v = typeof text === 'string' ? JSON.parse(text) : null;
  } catch {
    v = null;
  }
  const o = obj(v);
  return {
    cyc: typeof o.cyc === 'boolean' ? o.cyc : KEEP_DEFAULT.cyc,
    tnj: typeof o.tnj === 'boolean' ? o.tnj : KEEP_DEFAULT.tnj,
  };
}

/** The text stored for the choices. */
export function keepText(keep) {
  keep = obj(keep);
  return JSON.stringify({ cyc: keep.cyc === true, tnj: keep.tnj === true });
}

/** The /api/cmd body of a new count on machine m. */
export function resetBody(m, keep, clearRec) {
  keep = obj(keep);
  return { m, cmd: 'reset', keepCycle: keep.cyc === true, keepTenjo: keep.tnj === true, clearRec: clearRec === true };
}

/** The label of the record check box: "連チャン中の差枚 過去最大（maker name）もクリアする". */
export function clearRecLabel(maker, machine) {
  const name = [maker, machine].map((s) => (typeof s === 'string' ? s.trim() : '')).filter(Boolean).join(' ');
  return '連チャン中の差枚 過去最大（' + (name || '機種未設定') + '）もクリアする';
}

/** The notice after a new count: what was kept over and whether the record was cleared. */
export function resetToast(keep, clearRec) {
  keep = obj(keep);
  const kept = [];
  if (keep.tnj === true) kept.push('天井');
  if (keep.cyc === true) kept.push('周期天井');
  let t = '集計データをクリアしました';
  if (kept.length) t += '（' + kept.join('・') + 'は引き継ぎ）';
  if (clearRec === true) t += '（連チャン中の差枚 過去最大もクリア）';
  return t;
}

/** The note under the record check box: the current record in medals, signed. */
export function recordNote(value) {
  const v = Math.round(Number.isFinite(value) ? value : 0);
  return '今の記録：' + (v > 0 ? '+' : '') + v + '枚';
}
