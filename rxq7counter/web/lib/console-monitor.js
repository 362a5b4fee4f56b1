// The receive monitor's rules: the core's entries ("hh:mm:ss.mmm <line>", what the core sent to
// the board after "→ "), the view cleared up to an entry, and the filter.
import { arr, obj, str } from './values.js';

/** The mark the core puts before what it sent to the board. */
export const SENT_MARK = '→ ';
const STAMP_LEN = 13; // "hh:mm:ss.mmm "

/** The entries of a monitor answer: { text, sent } for each string, oldest first. */
export function monitorEntries(lines) {
  return arr(lines).filter((x) => typeof x === 'string')
    .map((text) => ({ text, sent: text.startsWith(SENT_MARK, STAMP_LEN) }));
}

/**
 * The entries after `mark` (the text of the newest entry when the view was cleared): all of
 * them when the mark is "" or no longer among them (every entry left is newer than it).
 */
export function afterMark(entries, mark) {
  const list = arr(entries);
  if (!mark) return list;
  for (let i = list.length - 1; i >= 0; i--) {
    if (obj(list[i]).text === mark) return list.slice(i + 1);
  }
  return list;
}

/** The entries whose text holds the filter (either case; blanks around it ignored). */
export function filterEntries(entries, filter) {
  const f = str(filter).trim().toLowerCase();
  const list = arr(entries);
  return f ? list.filter((e) => str(obj(e).text).toLowerCase().includes(f)) : list;
}

/** What the view shows: cleared up to `mark`, then filtered. */
export function monitorView(lines, mark, filter) {
  return filterEntries(afterMark(monitorEntries(lines), mark), filter);
}

/** The text the copy button puts on the clipboard: the shown entries, one per line. */
export function monitorCopy(entries) {
  return arr(entries).map((e) => str(obj(e).text)).join('\n');
}
