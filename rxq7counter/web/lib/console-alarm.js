// What the console does with an alarm of the event stream ({m, ev: {kind, text}, seq}): the
// notice (with the machine in front when more than one is configured) and the tone to play when
// the machine's settings ask for one.

import { obj, str } from './values.js';

/** How long an alarm notice stays, in ms. */
export const ALARM_MS = 5000;

/** The notice of an alarm: { text, style }; style "big" or "reg" for those kinds, else "". */
export function alarmToast(msg, count) {
  const a = obj(msg);
  const ev = obj(a.ev);
  const kind = str(ev.kind);
  const text = (count > 1 && Number.isInteger(a.m) ? a.m + '台目 ' : '') + str(ev.text);
  return { text, style: kind === 'big' || kind === 'reg' ? kind : '' };
}

/**
 * The beep of an alarm, or "" for none: "big"/"reg" when `alarmBonus` is on, "countdown" when
 * `alarmCountdown` is on (both on unless false).
 */
export function alarmTone(msg, settings) {
  const kind = str(obj(obj(msg).ev).kind);
  const s = obj(settings);
  if ((kind === 'big' || kind === 'reg') && s.alarmBonus !== false) return kind;
  if (kind === 'countdown' && s.alarmCountdown !== false) return 'countdown';
  return '';
}

/**
 * Whether the console should say that alarm sounds wait for a click: the page was loaded again
 * by itself or by a reload (`navType` "reload") and nobody has pressed anything on it yet, so the
 * browser keeps its sound off.
 */
export function alarmsSilent(navType, activated) {
  return navType === 'reload' && activated !== true;
}

/** The hint shown while alarm sounds wait for a click. */
export const MSG_SILENT = '🔇 アラーム音は画面を一度クリックすると鳴ります';
