// What the table widgets and stat boxes share beyond the style helpers (ui/style.js): their style
// sheet, the count of their drawings and a background from a document. Text is always set as text.
import { colorOr } from '../lib/frame.js';
import { ensureStyleSheet } from './style.js';

/** Adds the table widgets' style sheet to the document once. */
export function ensureTableStyles(doc = document) {
  ensureStyleSheet('/ui/tables.css', 'data-tables-css', doc);
}

/** Counts a drawing of a widget's content on its element (tests read data-draws). */
export function countDraw(item) {
  item.draws = (item.draws || 0) + 1;
  item.el.setAttribute('data-draws', String(item.draws));
}

/**
 * A background from a document: empty paints nothing; a value that is no colour (a `url(…)`,
 * markup) falls back to the type's own colour.
 */
export function backgroundOr(v, fallback) {
  if (v === undefined || v === null || (typeof v === 'string' && v.trim() === '')) return 'transparent';
  return colorOr(v, fallback);
}
