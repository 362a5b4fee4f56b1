// The all-machines overview: one card per configured machine with its key figures (games,
// BIG/REG, difference, phase, connection), read from the live record and the info message.
import { connChip } from './console-toolbar.js';
import { hasStats, phaseText, settingsOf, statsOf } from './machine-record.js';
import { num, str } from './values.js';

/** A whole number with thousands separators, "-" when missing. */
function whole(v) {
  const n = num(v, NaN);
  return Number.isFinite(n) ? Math.round(n).toLocaleString('ja-JP') : '-';
}

/** The difference with its sign: "+1,234", "-56", "0". */
export function signedText(v) {
  const n = num(v, NaN);
  if (!Number.isFinite(n)) return '-';
  const r = Math.round(n);
  return (r > 0 ? '+' : '') + r.toLocaleString('ja-JP');
}

/**
 * The card of machine m: { m, title, name, games, bonus, diff, diffStyle, phase, conn, connStyle }.
 * `info` null means the stream failed (the connection then says so).
 */
export function overviewCard(rec, info, m) {
  const s = statsOf(rec);
  const set = settingsOf(rec);
  const model = [str(set.makerName).trim(), str(set.machineName).trim()].filter(Boolean).join(' ');
  const chip = connChip(info, rec, m, '');
  const stats = hasStats(rec);
  const d = num(s.diff, 0);
  return {
    m,
    title: m + '台目',
    name: str(s.name) || str(set.name) || model,
    games: stats ? whole(s.games) : '-',
    bonus: stats ? whole(s.bigCount) + ' / ' + whole(s.regCount) : '- / -',
    diff: stats ? signedText(s.diff) : '-',
    diffStyle: !stats || d === 0 ? '' : d > 0 ? 'plus' : 'minus',
    phase: phaseText(rec) || '-',
    conn: chip.text,
    connStyle: chip.style,
  };
}

/** The cards of machines 1..count. */
export function overviewCards(recOf, info, count) {
  const out = [];
  const n = Math.min(4, Math.max(0, Math.floor(num(count, 0))));
  const rec = typeof recOf === 'function' ? recOf : () => undefined;
  for (let m = 1; m <= n; m++) out.push(overviewCard(rec(m), info, m));
  return out;
}
