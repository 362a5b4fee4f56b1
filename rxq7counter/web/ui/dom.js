// Small DOM helpers for the pages. Text from layouts, settings, files or servers is always set as
// text (textContent), never as markup; colours and fonts go through CSSOM properties.
import { familyList, fontFamily } from '../lib/fonts.js';

/** A new element with an optional class name and text. */
export function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

/** Replaces an element's content by the text. */
export function setText(e, text) {
  const t = text === undefined || text === null ? '' : String(text);
  if (e.textContent !== t) e.textContent = t;
}

/**
 * Sets a colour property (`color`, `backgroundColor`, `borderColor`, … of the CSSOM) from a
 * document value. Only colour properties: a shorthand such as `background` would take
 * `url(…)` and make the browser fetch it. A value the property refuses leaves it unset.
 */
export function setColor(e, prop, value) {
  if (typeof prop !== 'string' || !/^[a-z][a-zA-Z]*Color$|^color$/.test(prop)) throw new TypeError('not a colour property: ' + prop);
  e.style[prop] = '';
  if (typeof value === 'string' && value !== '') e.style[prop] = value;
}

/** Sets the font family from a font property (a key of lib/fonts.js or a family list). */
export function setFont(e, value) {
  e.style.fontFamily = familyList(fontFamily(value));
}
