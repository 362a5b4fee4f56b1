// The update notice: a latest-version document ({version, notes}) compared with the core's
// version. Versions are digits separated by dots, compared part by part as integers.

import { arr, obj, str } from './values.js';

/** The key under which the version not to announce again is kept. */
export const SKIP_KEY = 'rxq7.updSkip';
/** The most notes the notice lists. */
export const MAX_NOTES = 8;

/** The parts of a dotted version text ("2.0.51" → [2, 0, 51]), or null when it is no such text. */
export function versionParts(v) {
  if (typeof v !== 'string') return null;
  const s = v.trim();
  if (!/^\d+(\.\d+)*$/.test(s) || s.length > 64) return null;
  return s.split('.').map((p) => Number(p));
}

/** −1, 0 or 1 as version a is older than, equal to or newer than b (missing parts are 0). */
export function compareVersions(a, b) {
  a = arr(a);
  b = arr(b);
  const n = Math.max(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const x = a[i] || 0;
    const y = b[i] || 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

/**
 * The notice for a latest-version document, or null when there is nothing to say: a document
 * without a dotted version, one not newer than `current`, or the version stored as skipped.
 * Returns { version, current, text, notes }.
 */
export function updateNotice(doc, current, skipped) {
  const d = obj(doc);
  const latest = versionParts(d.version);
  const now = versionParts(current);
  if (!latest || !now || compareVersions(latest, now) <= 0) return null;
  const version = latest.join('.');
  if (str(skipped).trim() === version || str(skipped).trim() === str(d.version).trim()) return null;
  const notes = arr(d.notes).filter((n) => typeof n === 'string' && n.trim() !== '').slice(0, MAX_NOTES);
  const cur = now.join('.');
  return {
    version,
    current: cur,
    text: 'KVR の新しいバージョン Ver ' + version + ' があります（今お使いの版は Ver ' + cur + '）。',
    notes,
  };
}
