// Link health: how long ago the selected machine's board sent its last line, from the time the
// core recorded (the connection's `lastLine`, epoch milliseconds), and whether that is past the
// link's silence limit, after which the core pokes the board and calls the link silent.
import { connOf } from './console-toolbar.js';
import { num, obj, str } from './values.js';

/** The link's silence limit: no line for this long is a warning. */
export const SILENCE_LIMIT_MS = 20000;

/** The time of machine m's last line: the newer of the info's and the record's, 0 for none. */
export function lastLineOf(info, rec, m) {
  const a = num(connOf(info, m).lastLine, 0);
  const b = num(obj(rec && rec.conn).lastLine, 0);
  const t = Math.max(a, b);
  return Number.isFinite(t) && t > 0 ? t : 0;
}

/** An age in words: "N秒前" below a minute, then "N分前", then "N時間前". */
export function ageText(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return s + '秒前';
  if (s < 3600) return Math.floor(s / 60) + '分前';
  return Math.floor(s / 3600) + '時間前';
}

/**
 * The status bar's last-line cell: { text, warn }; text "" hides it (no line yet, or the link
 * is off). `now` is the page's clock in epoch milliseconds.
 */
export function lastLineCell(lastLine, status, now) {
  if (!lastLine || str(status) === '未接続' || str(status) === '') return { text: '', warn: false };
  const age = now - lastLine;
  return { text: '最終受信 ' + ageText(age), warn: age > SILENCE_LIMIT_MS };
}
