// Shared DOM pieces of the table widgets and stat boxes: their style sheet, style setters that
// skip unchanged values, and the text measurer. Text is always set as text.
import { colorOr } from '../lib/frame.js';
import { cssFamily, cssWeight } from '../lib/text-look.js';

let styled = false;
/** Adds the table widgets' style sheet to the document once. */
export function ensureTableStyles(doc = document) {
  if (styled || doc.querySelector('link[data-tables-css]')) return;
  styled = true;
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = '/ui/tables.css';
  link.setAttribute('data-tables-css', '');
  doc.head.append(link);
}

export const px = (n) => Math.round(n * 100) / 100 + 'px';

export function setStyle(e, key, value) {
  if (e.style[key] !== value) e.style[key] = value;
}

export function setFont(e, font, bold, italic, size) {
  setStyle(e, 'fontFamily', cssFamily(font));
  setStyle(e, 'fontWeight', cssWeight(font, bold));
  setStyle(e, 'fontStyle', italic === true ? 'italic' : 'normal');
  if (size !== undefined) setStyle(e, 'fontSize', px(size));
}

let mctx = null;
/** The width of a text drawn in a canvas font. */
export function measure(text, font) {
  if (!mctx) mctx = document.createElement('canvas').getContext('2d');
  mctx.font = font;
  return mctx.measureText(String(text)).width;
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
