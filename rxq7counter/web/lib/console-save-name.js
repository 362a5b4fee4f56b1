// The names the console gives what it saves and downloads: the default title of a saved tally and
// the CSV file names, both the data name (or "台" + machine number) followed by the local date and
// time of the page's clock, and the file name a download answer carries.

/** The local date and time of `ms` as YYYYMMDD_hhmm. */
export function stamp(ms) {
  const d = new Date(ms);
  const two = (n) => String(n).padStart(2, '0');
  return String(d.getFullYear()).padStart(4, '0') + two(d.getMonth() + 1) + two(d.getDate())
    + '_' + two(d.getHours()) + two(d.getMinutes());
}

const UNSAFE = /[\\/:*?"<>|\u0000-\u001f]/g;
const MAX_BYTES = 100;

/**
 * The core's rule for titles and file names: unsafe characters become "_", white space (the
 * ideographic space too) is trimmed, at most 100 bytes of UTF-8 cut back to a whole character;
 * "", "." and ".." are no name (the empty text).
 */
export function cleanTitle(v) {
  let s = String(v === undefined || v === null ? '' : v).replace(UNSAFE, '_').trim();
  if (s === '.' || s === '..') return '';
  const enc = new TextEncoder();
  if (enc.encode(s).length > MAX_BYTES) {
    let out = '';
    let bytes = 0;
    for (const ch of s) {
      const n = enc.encode(ch).length;
      if (bytes + n > MAX_BYTES) break;
      out += ch;
      bytes += n;
    }
    s = out;
  }
  return s;
}

/** The title a machine's files are named after: its data name, or "台" + its number. */
export function dataTitle(name, m) {
  return cleanTitle(name) || '台' + m;
}

/** The save dialog's default title: the data title, "_" and the stamp. */
export function saveDefault(name, m, ms) {
  return dataTitle(name, m) + '_' + stamp(ms);
}

/** The three CSV downloads by console action: the export's `type` and the file name's ending. */
export const CSV_KINDS = {
  csvHistory: { type: 'history', suffix: '_履歴.csv' },
  csvGames: { type: 'games', suffix: '_ゲーム.csv' },
  csvPayout: { type: 'payout', suffix: '_入賞分析.csv' },
};

/** The file name of a CSV download of `kind` (a key of CSV_KINDS; the history otherwise). */
export function csvName(kind, name, m, ms) {
  const k = Object.prototype.hasOwnProperty.call(CSV_KINDS, kind) ? CSV_KINDS[kind] : CSV_KINDS.csvHistory;
  return dataTitle(name, m) + '_' + stamp(ms) + k.suffix;
}

/**
 * The file name in a Content-Disposition header (`filename*=UTF-8''…` first, then a quoted or
 * plain `filename`), without any folder part; `fallback` when there is none.
 */
export function dispositionName(header, fallback = 'download') {
  const h = String(header || '');
  let name = '';
  const star = /filename\*\s*=\s*UTF-8''([^;]+)/i.exec(h);
  if (star) {
    try {
      name = decodeURIComponent(star[1].trim());
    } catch {
      name = '';
    }
  }
  if (!name) {
    const plain = /filename\s*=\s*(?:"([^"]*)"|([^;]+))/i.exec(h);
    if (plain) name = (plain[1] !== undefined ? plain[1] : plain[2]).trim();
  }
  name = name.split(/[\\/]/).pop();
  return cleanTitle(name) || fallback;
}
