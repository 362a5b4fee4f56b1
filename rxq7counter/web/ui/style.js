// The style helpers of the page modules (the stage and its widgets, the console, the editor):
// pixel lengths, a setter that leaves unchanged values alone, a widget's font from its
// properties, showing and hiding, the text measurer and the pages' own style sheets added once.
// Values from documents go through single CSSOM properties, never a style text.
import { cssFamily, cssWeight } from '../lib/text-look.js';

/**
 * A length in pixels, the number as it is: for a document's own numbers and what is derived from
 * them where a rounding would move a box (widget boxes, the editor's marks, fitted text sizes).
 */
export const px = (n) => n + 'px';

/**
 * A length in pixels rounded to hundredths: for the sizes the tables and stat boxes derive, so
 * the style text stays short and `setStyle` sees it unchanged on the next drawing.
 */
export const roundPx = (n) => Math.round(n * 100) / 100 + 'px';

/** Sets one style property unless it already has that value. */
export function setStyle(e, key, value) {
  if (e.style[key] !== value) e.style[key] = value;
}

/**
 * A widget's font: family and weight from its font property and `bold`, `italic`, and the size
 * when one is given — a number of pixels (`px`) or a length text (`roundPx(…)`).
 */
export function setFont(e, font, bold, italic, size) {
  setStyle(e, 'fontFamily', cssFamily(font));
  setStyle(e, 'fontWeight', cssWeight(font, bold));
  setStyle(e, 'fontStyle', italic === true ? 'italic' : 'normal');
  if (size !== undefined) setStyle(e, 'fontSize', typeof size === 'number' ? px(size) : size);
}

/** Shows or hides an element by its display. */
export function setShown(e, on) {
  setStyle(e, 'display', on ? '' : 'none');
}

let mctx = null;
/** The width of a text drawn in a canvas font. */
export function measure(text, font) {
  if (!mctx) mctx = document.createElement('canvas').getContext('2d');
  mctx.font = font;
  return mctx.measureText(String(text)).width;
}

/**
 * Adds the style sheet at `href` to the document once; `marker` is the attribute that names the
 * sheet's link (a page may link it itself with that attribute).
 */
export function ensureStyleSheet(href, marker, doc = document) {
  if (doc.querySelector('link[' + marker + ']')) return;
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  link.setAttribute(marker, '');
  doc.head.append(link);
}
